// The employee's memos as records, read from the backend's untyped answer,
// and the one memo being edited.

import { asNumber, asObject, asObjectList, asText } from '../../frame/helpers';

// One rule reads GET /memos for this page and the workbench's memo card.
export interface Memo {
  id: number;
  text: string;
  updatedAt: string;
}

/** Reads a GET /memos answer; memos without an id above 0 are dropped. */
export function readMemos(answer: unknown): Memo[] {
  const out: Memo[] = [];
  for (const m of asObjectList(asObject(answer)?.items)) {
    const id = asNumber(m.id);
    if (!(id > 0)) continue;
    out.push({ id, text: asText(m.text), updatedAt: asText(m.updatedAt) });
  }
  return out;
}

/**
 * The memo in edit mode and its text as typed so far. Edits live only here:
 * the list always shows what the backend stored, so text never saved cannot
 * pass for saved.
 */
export interface MemoDraft {
  id: number;
  text: string;
}

/** The text a new memo is sent with, or null when "记下" should do nothing. */
export function newMemoText(field: string): string | null {
  const text = field.trim();
  return text === '' ? null : text;
}
