// The feedback panels' backend calls, each answering normalised values.
// Failures arrive as ApiError; callers show errorText with their fallback.
// The path segment "a" of /leads/a/{id} serves every scoped channel (a to e).

import { apiRequest } from '../../frame/api';
import { asObject, asText } from '../../frame/helpers';
import { readLead, type Lead } from '../model';
import { readLeadCard, type LeadCardInfo } from './feedback';

function post(path: string, body: object): Promise<unknown> {
  return apiRequest('POST', path, { body });
}

export async function fetchLeadCard(leadId: number): Promise<LeadCardInfo | undefined> {
  const answer = asObject(await apiRequest('GET', `/leads/a/${leadId}`));
  return readLeadCard(answer?.card);
}

export interface FeedbackBody {
  result: string;
  nextContactOn: string;
  note: string;
}

export async function sendLeadFeedback(leadId: number, body: FeedbackBody): Promise<void> {
  await post(`/leads/a/${leadId}/feedback`, body);
}

/** Feedback on a claimed pool lead; answers the lead as it now stands, if the answer holds one. */
export async function sendA1Feedback(leadId: number, body: FeedbackBody): Promise<Lead | undefined> {
  const answer = asObject(await post(`/leads/a1/${leadId}/feedback`, body));
  return readLead(answer?.lead);
}

/** Saves the shipper's WeChat id; answers the id the backend now keeps (the card's, else the lead's). */
export async function saveLeadWechat(leadId: number, wechatId: string): Promise<string> {
  const answer = asObject(await post(`/leads/a/${leadId}/wechat`, { wechatId }));
  const saved = asObject(answer?.card) ?? asObject(answer?.lead);
  return asText(saved?.wechatId);
}

export async function sendOrderLeadFeedback(
  orderId: number,
  body: FeedbackBody & { blacklistReason: string },
): Promise<void> {
  await post(`/orders/${orderId}/lead-feedback`, body);
}

export async function addOrderNote(orderId: number, content: string): Promise<void> {
  await post(`/orders/${orderId}/follow-up`, { content, followType: 'note' });
}

/** `nextContactAt` as YYYY-MM-DD HH:MM:SS, UTC+8. */
export async function setNextContact(orderId: number, nextContactAt: string): Promise<void> {
  await post(`/orders/${orderId}/contacted`, { nextContactAt });
}
