// The message center's rules: tabs, filters and the texts of rows, details
// and the start-up pop-up, with the buttons each record offers. Pure
// functions; backend times are shown cut to the minute as they come (they
// are China wall-clock texts already), whatever the machine's zone.

import { shortTime } from '../../frame/helpers';
import type { CallLog, Notice, NotificationItem, PopupNotice } from './model';

// ------------------------------------------------------------- tabs

export type MessageTab = 'inbox' | 'announce' | 'calls';

export const TABS: readonly { tab: MessageTab; label: string }[] = [
  { tab: 'inbox', label: '通知' },
  { tab: 'announce', label: '公告' },
  { tab: 'calls', label: '通话' },
];

const EMPTY_TEXTS: Record<MessageTab, string> = {
  inbox: '没有通知',
  announce: '暂无公告',
  calls: '暂无通话记录',
};

const NO_SELECTION_TEXTS: Record<MessageTab, string> = {
  inbox: '选择一条通知',
  announce: '选择一条公告',
  calls: '选择一条通话',
};

export const LOADING_TEXT = '加载中…';

/** The list pane's text when a tab has no rows to show (for calls: after the party filter). */
export function emptyListText(tab: MessageTab): string {
  return EMPTY_TEXTS[tab];
}

/** The detail pane's text while nothing of the tab's list is selected. */
export function noSelectionText(tab: MessageTab): string {
  return NO_SELECTION_TEXTS[tab];
}

export type CallScope = 'mine' | 'team';

export const SCOPE_TABS: readonly { scope: CallScope; label: string }[] = [
  { scope: 'mine', label: '我的通话' },
  { scope: 'team', label: '团队通话' },
];

/** The scope the call logs are asked for: only managers see the team's. */
export function callScopeSent(isManager: boolean, scope: CallScope): CallScope {
  return isManager ? scope : 'mine';
}

export type PartyFilter = '' | 'shipper' | 'driver';

export const PARTY_FILTERS: readonly { party: PartyFilter; label: string }[] = [
  { party: '', label: '全部' },
  { party: 'shipper', label: '货主' },
  { party: 'driver', label: '司机' },
];

/** The loaded calls the party filter keeps: "货主" keeps every call shown as 货主. */
export function visibleCalls(calls: readonly CallLog[], party: PartyFilter): readonly CallLog[] {
  if (party === '') return calls;
  const drivers = party === 'driver';
  return calls.filter((c) => (c.party === 'driver') === drivers);
}

// ---------------------------------------------------- notifications

// Keyed by the backend's text: a Map answers "constructor" with nothing.
const KIND_LABELS: ReadonlyMap<string, string> = new Map([['todo', '待办'], ['alert', '提醒']]);

export function kindLabel(kind: string): string {
  return KIND_LABELS.get(kind) ?? '通知';
}

export function notificationTitle(item: NotificationItem): string {
  return item.title || item.categoryLabel;
}

export interface TagText {
  text: string;
  className: string;
}

/** The row's tag: the kind once read, "未读" in bad colours before. */
export function notificationTag(item: NotificationItem): TagText {
  return item.isRead ? { text: kindLabel(item.kind), className: 'tag' } : { text: '未读', className: 'tag bad' };
}

export function notificationDetailLine(item: NotificationItem): string {
  return `${item.categoryLabel} · ${kindLabel(item.kind)}`;
}

export type NotificationAction = 'openOrder' | 'openReviews' | 'followUp';

const NOTIFICATION_ACTION_LABELS: Record<NotificationAction, string> = {
  openOrder: '打开订单',
  openReviews: '去审批',
  followUp: '去跟进',
};

/** The detail's way out to what a notification is about, in button order. */
export function notificationActions(item: NotificationItem): { action: NotificationAction; label: string }[] {
  const actions: NotificationAction[] = [];
  if (item.refId > 0 && item.refType.includes('order')) actions.push('openOrder');
  if (item.refType.includes('review')) actions.push('openReviews');
  if (item.category === 'shipper_reclaim') actions.push('followUp');
  return actions.map((action) => ({ action, label: NOTIFICATION_ACTION_LABELS[action] }));
}

// ---------------------------------------------------- announcements

export function noticeKindLabel(kind: string): string {
  return kind === 'announce' ? '公告' : '系统消息';
}

export function noticeTitle(notice: Notice): string {
  return notice.title || '公告';
}

/** The row's last line: author and time, and whether it is still unread. */
export function noticeRowMeta(notice: Notice): string {
  const line = [notice.authorName, shortTime(notice.publishedAt)].filter(Boolean).join(' ');
  return notice.seen ? line : `${line} · 未读`;
}

export function noticeDetailLine(notice: Notice): string {
  return [noticeKindLabel(notice.kind), notice.authorName, shortTime(notice.publishedAt)].filter(Boolean).join(' · ');
}

// ------------------------------------------------------------ calls

export function partyLabel(party: string): string {
  return party === 'driver' ? '司机' : '货主';
}

export function callName(call: CallLog): string {
  return call.displayName || '未知联系人';
}

export interface CallRowLines {
  /** The number and the employee who called. */
  who: string;
  /** Order number, route (when both ends are known) and time. */
  what: string;
}

export function callRowLines(call: CallLog): CallRowLines {
  const route = call.origin && call.dest ? `${call.origin} → ${call.dest}` : '';
  return {
    who: [call.phoneMasked, call.employeeName].filter(Boolean).join(' · '),
    what: [call.orderNo, route, shortTime(call.createdAt)].filter(Boolean).join(' · '),
  };
}

export function callDetailLine(call: CallLog): string {
  return [partyLabel(call.party), shortTime(call.createdAt)].filter(Boolean).join(' · ');
}

/** The detail's table, label and value, "—" for what is missing. */
export function callDetailRows(call: CallLog): [string, string][] {
  const route = call.origin || call.dest ? `${call.origin || '—'} → ${call.dest || '—'}` : '—';
  return [
    ['号码', call.phoneMasked || '—'],
    ['员工', call.employeeName || '—'],
    ['订单', call.orderNo || '—'],
    ['线路', route],
  ];
}

export type CallAction = 'redial' | 'openOrder';

export function callActions(call: CallLog): { action: CallAction; label: string }[] {
  const actions: { action: CallAction; label: string }[] = [];
  if (call.canRedial) actions.push({ action: 'redial', label: '复制号码' });
  if (call.canOpen && call.orderId > 0) actions.push({ action: 'openOrder', label: '打开订单' });
  return actions;
}

/** A number shorter than this cannot be dialled. */
export const MIN_DIAL_DIGITS = 7;

// --------------------------------------------------- start-up pop-up

/** The pop-up's title for the announcements still to go. */
export function popupTitle(remaining: number): string {
  return remaining > 1 ? `公告 1/${remaining}` : '公告';
}

export function popupButtonText(remaining: number, marking: boolean): string {
  if (marking) return '提交中';
  return remaining > 1 ? '下一条' : '知道了';
}

export function popupMetaLine(notice: PopupNotice): string {
  return [shortTime(notice.publishedAt), notice.authorName].filter(Boolean).join(' · ');
}
