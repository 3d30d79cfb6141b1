// The order detail's own backend calls: stage, deal, correction, follow-ups,
// WeChat, save-to-contacts and the manager's approvals. List-level calls
// (load, accept, marks, reveal) are in ../api. Failures arrive as ApiError
// (or the host's text for an upload); callers show errorText with their
// fallback.

import { apiRequest, getDeviceProfile, uploadImageFile } from '../../frame/api';
import { asObject, asText } from '../../frame/helpers';

function post(path: string, body: object = {}): Promise<unknown> {
  return apiRequest('POST', path, { body });
}

export async function advanceStage(orderId: number): Promise<void> {
  await post(`/orders/${orderId}/logistics/advance`);
}

/** Uploads the receipt image, then reports the deal with it. */
export async function submitDeal(orderId: number, receipt: File): Promise<void> {
  const uploaded = asObject(await uploadImageFile(receipt, 'deal_receipt')) ?? {};
  const key = asText(uploaded.key);
  // An answer without a key stored nothing the deal could point to.
  if (!key) throw new Error('');
  await post(`/orders/${orderId}/deal/submit`, {
    receiptUrl: key,
    receiptFileName: asText(uploaded.fileName) || receipt.name,
  });
}

export async function cancelDeal(orderId: number): Promise<void> {
  await post(`/orders/${orderId}/deal/cancel`);
}

export async function submitCorrection(orderId: number, reason: string, remark: string): Promise<void> {
  await post(`/orders/${orderId}/invalid-source`, { reason, remark: remark.trim() });
}

export async function addFollowUp(orderId: number, content: string): Promise<void> {
  await post(`/orders/${orderId}/follow-up`, { content: content.trim(), followType: 'note' });
}

/** `nextContactAt` as "YYYY-MM-DD HH:MM". */
export async function markContacted(orderId: number, nextContactAt: string): Promise<void> {
  await post(`/orders/${orderId}/contacted`, { nextContactAt });
}

export async function saveWechat(orderId: number, wechatId: string): Promise<void> {
  await post(`/orders/${orderId}/wechat`, { wechatId: wechatId.trim() });
}

export type ContactParty = 'shipper' | 'driver';

export interface ContactPreview {
  name: string;
  phone: string;
  plate: string;
  hint: string;
}

export async function previewContact(orderId: number, party: ContactParty): Promise<ContactPreview> {
  const { id: deviceId } = await getDeviceProfile();
  const answer = asObject(await post('/contacts/from-order/preview', { orderId, party, deviceId })) ?? {};
  return {
    name: asText(answer.name),
    phone: asText(answer.phone),
    plate: asText(answer.plate),
    hint: asText(answer.hint),
  };
}

export interface ContactDraft {
  name: string;
  phone: string;
  plate: string;
}

/** Saves the shipper or driver into the address book; answers the backend's message (may be empty). */
export async function saveContact(orderId: number, party: ContactParty, draft: ContactDraft): Promise<string> {
  const { id: deviceId } = await getDeviceProfile();
  const answer = await post('/contacts/from-order', {
    orderId,
    party,
    name: draft.name.trim(),
    phone: draft.phone.replace(/\D/g, ''),
    plate: party === 'driver' ? draft.plate.trim() : '',
    deviceId,
  });
  return asText(asObject(answer)?.message);
}

export async function approveReview(reviewId: number, type: string): Promise<void> {
  await post(`/reviews/${reviewId}/approve`, { type });
}

/** The reason goes as typed: the backend keeps the manager's own words. */
export async function rejectReview(reviewId: number, type: string, reason: string): Promise<void> {
  await post(`/reviews/${reviewId}/reject`, { type, reason });
}
