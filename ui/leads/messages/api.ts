// The message center's backend calls, each answering normalised values.
// Marks on announcements carry this computer's device id: the backend keeps
// read and hidden per device.

import { apiRequest, getDeviceProfile } from '../../frame/api';
import {
  readCallLogs,
  readNotices,
  readNotifications,
  readPhoneDigits,
  readPopupNotices,
  type CallLog,
  type Notice,
  type NotificationItem,
  type PopupNotice,
} from './model';

export async function fetchNotifications(): Promise<NotificationItem[]> {
  return readNotifications(await apiRequest('GET', '/notifications', { query: { limit: '80' } }));
}

export async function markNotificationRead(id: number): Promise<void> {
  await apiRequest('POST', `/notifications/${id}/read`, { body: {} });
}

export async function deleteNotification(id: number): Promise<void> {
  await apiRequest('POST', `/notifications/${id}/delete`, { body: {} });
}

export async function markAllNotificationsRead(): Promise<void> {
  await apiRequest('POST', '/notifications/read-all', { body: {} });
}

export async function clearNotifications(): Promise<void> {
  await apiRequest('POST', '/notifications/clear', { body: {} });
}

export async function fetchNotices(): Promise<Notice[]> {
  return readNotices(await apiRequest('GET', '/notices'));
}

/** The unread announcements of the start-up pop-up. */
export async function fetchPopupNotices(): Promise<PopupNotice[]> {
  return readPopupNotices(await apiRequest('GET', '/notices'));
}

async function markNotice(path: string, id: number): Promise<void> {
  const { id: deviceId } = await getDeviceProfile();
  await apiRequest('POST', path, { body: { id, deviceId } });
}

export function markNoticeRead(id: number): Promise<void> {
  return markNotice('/notices/read', id);
}

export function hideNotice(id: number): Promise<void> {
  return markNotice('/notices/hide', id);
}

export async function fetchCallLogs(scope: string): Promise<CallLog[]> {
  return readCallLogs(await apiRequest('GET', '/calls/logs', { query: { scope, limit: '200' } }));
}

/** The digits of the number to dial again; the caller decides whether they are enough. */
export async function redialCall(id: number): Promise<string> {
  return readPhoneDigits(await apiRequest('POST', `/calls/logs/${id}/redial`, { body: {} }));
}

export async function fetchWorkPhone(): Promise<string> {
  return readPhoneDigits(await apiRequest('GET', '/calls/work-phone'));
}

/** Registers the work phone; answers the digits the backend kept (empty when it names none). */
export async function saveWorkPhone(phone: string): Promise<string> {
  return readPhoneDigits(await apiRequest('POST', '/calls/work-phone', { body: { phone } }));
}
