// The workbench's backend calls, each answering normalised values. The to-dos
// and the approvals can run to a thousand records: they come as text.

import { apiRequest } from '../../frame/api';
import { asObject } from '../../frame/helpers';
import { readMemos, type Memo } from '../../leads';
import { normalizeReviewItems } from '../../orders';
import { approvalTodos, readTodos, readWorkDone, type TodoItem, type Todos, type WorkDone } from './model';

export async function fetchWorkDone(): Promise<WorkDone> {
  return readWorkDone(await apiRequest('GET', '/me/work-done'));
}

export async function fetchTodos(): Promise<Todos> {
  return readTodos(await apiRequest('GET', '/me/todos', { asText: true }));
}

export async function fetchMemos(): Promise<Memo[]> {
  return readMemos(await apiRequest('GET', '/memos'));
}

/** The approvals waiting for this manager, as to-dos; only managers may call it. */
export async function fetchApprovalTodos(): Promise<TodoItem[]> {
  const answer = asObject(await apiRequest('GET', '/reviews/pending', { asText: true }));
  return approvalTodos(normalizeReviewItems(answer?.items));
}
