// The memo page's backend calls. Changes carry this computer's device id.

import { apiRequest, getDeviceProfile } from '../../frame/api';
import { readMemos, type Memo } from './model';

export async function fetchMemos(): Promise<Memo[]> {
  return readMemos(await apiRequest('GET', '/memos'));
}

async function deviceId(): Promise<string> {
  return (await getDeviceProfile()).id;
}

export async function addMemo(text: string): Promise<void> {
  await apiRequest('POST', '/memos', { body: { text, deviceId: await deviceId() } });
}

/** Sends the text as edited, blanks included: what was typed is what is stored. */
export async function updateMemo(id: number, text: string): Promise<void> {
  await apiRequest('POST', '/memos/update', { body: { id, text, deviceId: await deviceId() } });
}

export async function deleteMemo(id: number): Promise<void> {
  await apiRequest('POST', '/memos/delete', { body: { id, deviceId: await deviceId() } });
}
