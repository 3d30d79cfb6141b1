// The message center's records as the interface reads them: notifications,
// announcements (twice: for the message center and for the start-up pop-up,
// which counts "seen" more loosely) and call logs. Every field goes through
// the shared coercions with its fallback.

import { asFlag, asNumber, asObject, asObjectList, asText, phoneDigits } from '../../frame/helpers';

export interface NotificationItem {
  id: number;
  title: string;
  body: string;
  category: string;
  /** "提醒" when the backend gives none. */
  categoryLabel: string;
  refType: string;
  refId: number;
  isRead: boolean;
  /** Backend time text. */
  createdAt: string;
  /** "system" when the backend gives none. */
  kind: string;
}

export interface Notice {
  id: number;
  kind: string;
  title: string;
  body: string;
  /** Backend time text. */
  publishedAt: string;
  authorName: string;
  seen: boolean;
}

/** An unread announcement of the start-up pop-up. */
export interface PopupNotice {
  id: number;
  title: string;
  body: string;
  publishedAt: string;
  authorName: string;
}

export interface CallLog {
  id: number;
  /** `driver` for a driver; anything else is a shipper. */
  party: string;
  phoneMasked: string;
  displayName: string;
  employeeName: string;
  createdAt: string;
  orderNo: string;
  origin: string;
  dest: string;
  orderId: number;
  canRedial: boolean;
  canOpen: boolean;
}

function present<T>(value: T | undefined): value is T {
  return value !== undefined;
}

/** A list answer's items; an absent or malformed list reads as none. */
function answerItems(answer: unknown): Record<string, unknown>[] {
  return asObjectList(asObject(answer)?.items);
}

// The backend's own yes/no fields of announcements and calls: only the boolean
// true counts, unlike the shared flag coercion.
function isTrue(value: unknown): boolean {
  return value === true;
}

export function readNotification(value: unknown): NotificationItem | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  return {
    id,
    title: asText(item.title),
    body: asText(item.body),
    category: asText(item.category),
    categoryLabel: asText(item.categoryLabel) || '提醒',
    refType: asText(item.refType),
    refId: asNumber(item.refId),
    isRead: asFlag(item.isRead),
    createdAt: asText(item.createdAt),
    kind: asText(item.kind) || 'system',
  };
}

export function readNotifications(answer: unknown): NotificationItem[] {
  return answerItems(answer).map(readNotification).filter(present);
}

export function readNotice(value: unknown): Notice | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  return {
    id,
    kind: asText(item.kind),
    title: asText(item.title),
    body: asText(item.body),
    publishedAt: asText(item.publishedAt),
    authorName: asText(item.authorName),
    seen: isTrue(item.seen),
  };
}

export function readNotices(answer: unknown): Notice[] {
  return answerItems(answer).map(readNotice).filter(present);
}

/**
 * The announcements the start-up pop-up walks through: kind `announce` and
 * not seen, where seen is the boolean true or the number 1 (the message
 * center still lists a 1 as unread).
 */
export function readPopupNotices(answer: unknown): PopupNotice[] {
  const out: PopupNotice[] = [];
  for (const item of answerItems(answer)) {
    const id = asNumber(item.id);
    if (!(id > 0) || asText(item.kind) !== 'announce') continue;
    if (item.seen === true || item.seen === 1) continue;
    out.push({
      id,
      title: asText(item.title),
      body: asText(item.body),
      publishedAt: asText(item.publishedAt),
      authorName: asText(item.authorName),
    });
  }
  return out;
}

export function readCallLog(value: unknown): CallLog | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  return {
    id,
    party: asText(item.party),
    phoneMasked: asText(item.phoneMasked),
    displayName: asText(item.displayName),
    employeeName: asText(item.employeeName),
    createdAt: asText(item.createdAt),
    orderNo: asText(item.orderNo),
    origin: asText(item.origin),
    dest: asText(item.dest),
    orderId: asNumber(item.orderId),
    canRedial: isTrue(item.canRedial),
    canOpen: isTrue(item.canOpen),
  };
}

export function readCallLogs(answer: unknown): CallLog[] {
  return answerItems(answer).map(readCallLog).filter(present);
}

/** The digits of an answer's `phone` (work phone, redial). */
export function readPhoneDigits(answer: unknown): string {
  return phoneDigits(asText(asObject(answer)?.phone));
}

export { phoneDigits };
