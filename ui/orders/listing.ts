// The orders list's rules: tabs, the query sent to the backend, the filters
// and the order of the cards, the card's tone and text lines, and the claim
// feed's pace. Pure functions; every one that depends on the time takes `now`
// (epoch ms) from its caller.

import { chinaTime, formatMoney, msUntil, periodRange, type DateRange } from '../frame/helpers';
import {
  contactDisplayName,
  ORDER_STATUS,
  orderStage,
  STAGES,
  type Order,
  type StageKey,
} from './model';

// ------------------------------------------------------------------- tabs

export type OrderTab = 'pending_accept' | 'following' | 'locked' | 'pending_review' | 'done' | 'reviews';

export const ORDER_TABS: readonly { key: OrderTab; label: string }[] = [
  { key: 'pending_accept', label: '待接单' },
  { key: 'following', label: '跟单中' },
  { key: 'locked', label: '锁单中' },
  { key: 'pending_review', label: '我发起的' },
  { key: 'done', label: '已完结' },
  { key: 'reviews', label: '待我审批' },
];

/** The tabs a user sees: the approvals only for managers. */
export function visibleOrderTabs(isManager: boolean): readonly { key: OrderTab; label: string }[] {
  return isManager ? ORDER_TABS : ORDER_TABS.filter((t) => t.key !== 'reviews');
}

export type FeedTab = 'following' | 'locked' | 'pending_review' | 'done';

export const FEED_TABS: readonly { key: FeedTab; label: string }[] = [
  { key: 'following', label: '跟单中' },
  { key: 'locked', label: '锁单中' },
  { key: 'pending_review', label: '我发起的' },
  { key: 'done', label: '已完结' },
];

/** Tabs where green-channel orders are followed first. */
export function isGreenTab(tab: string): boolean {
  return tab === 'pending_accept' || tab === 'following';
}

/** Where an order focus from the shell lands. */
export interface FocusTarget {
  tab: OrderTab;
  orderId?: number;
  /** Whether the landing clears filters and selection like a tab change by the user. */
  tabChange: boolean;
}

export function focusTarget(focus: {
  orderId?: number;
  reviews?: boolean;
  following?: boolean;
  tab?: string;
}): FocusTarget {
  if (focus.orderId !== undefined) {
    // An order found on another tab opens there; a tab the view does not know is no tab.
    const found = ORDER_TABS.find((t) => t.key === focus.tab && t.key !== 'reviews')?.key;
    return { tab: found ?? (focus.reviews ? 'reviews' : 'following'), orderId: focus.orderId, tabChange: false };
  }
  return { tab: focus.reviews ? 'reviews' : 'following', tabChange: true };
}

// ------------------------------------------------------------------ query

export type DateChoice = 'all' | 'today' | 'week' | 'd30' | 'custom';

export const DATE_CHOICES: readonly { key: DateChoice; label: string }[] = [
  { key: 'all', label: '全部日期' },
  { key: 'today', label: '今天' },
  { key: 'week', label: '近7天' },
  { key: 'd30', label: '近30天' },
  { key: 'custom', label: '自选' },
];

/** The dates a choice sends; custom dates are taken in either order, one alone for both ends. */
export function chosenDates(choice: DateChoice, customFrom: string, customTo: string, now: number): DateRange {
  if (choice !== 'custom') return periodRange(choice, now);
  const a = customFrom.trim();
  const b = customTo.trim();
  if (!a && !b) return { from: '', to: '' };
  if (!a || !b) return { from: a || b, to: a || b };
  return a <= b ? { from: a, to: b } : { from: b, to: a };
}

export interface OrderFilters {
  tab: OrderTab;
  search: string;
  dest: string;
  dateChoice: DateChoice;
  customFrom: string;
  customTo: string;
  selfOnly: boolean;
}

export const INITIAL_FILTERS: OrderFilters = {
  tab: 'pending_accept',
  search: '',
  dest: '',
  dateChoice: 'all',
  customFrom: '',
  customTo: '',
  selfOnly: false,
};

const SEARCH_MAX = 32;

// Cut by code points, so a name never ends in half a character.
function cut(text: string, max: number): string {
  return Array.from(text).slice(0, max).join('');
}

/** The query of GET /orders for the filters. */
export function buildOrdersQuery(filters: OrderFilters, now: number): Record<string, string> {
  const query: Record<string, string> = { tab: filters.tab };
  const digits = filters.search.replace(/\D/g, '');
  if (digits.length >= 3) query.phone = digits;
  const q = cut(filters.search.trim(), SEARCH_MAX);
  if (q) query.q = q;
  const dest = cut(filters.dest.trim(), SEARCH_MAX);
  if (dest) query.dest = dest;
  const { from, to } = chosenDates(filters.dateChoice, filters.customFrom, filters.customTo, now);
  if (from) query.from = from;
  if (to) query.to = to;
  if (filters.selfOnly) query.entry = 'self';
  return query;
}

export function isSearchActive(search: string, dest: string): boolean {
  return search.trim() !== '' || dest.trim() !== '';
}

// ---------------------------------------------------------------- filters

/** Callback due: a followed order whose planned contact time has come (China time). */
export function isCallbackDue(order: Order, now: number): boolean {
  return dueBy(order, chinaTime(now).slice(0, 19));
}

// The list's checks read the clock's text once, not once per order: they run
// over hundreds of orders every second.
function dueBy(order: Order, nowText: string): boolean {
  if (order.status !== ORDER_STATUS.following || order.nextContactAt === '') return false;
  return order.nextContactAt.replace('T', ' ').slice(0, 19) <= nowText;
}

/** Whether a followed order's planned contact is still to come: a callback may fall due while the list is shown. */
export function callbackAhead(orders: readonly Order[], now: number): boolean {
  const nowText = chinaTime(now).slice(0, 19);
  return orders.some((o) => o.status === ORDER_STATUS.following && o.nextContactAt !== '' && !dueBy(o, nowText));
}

/** The ids of the callback-due orders in one text, which changes exactly when another falls due. */
export function callbacksDue(orders: readonly Order[], now: number): string {
  const nowText = chinaTime(now).slice(0, 19);
  return orders
    .filter((o) => dueBy(o, nowText))
    .map((o) => o.id)
    .join(' ');
}

export interface ListMode {
  tab: OrderTab;
  searchActive: boolean;
  greenOn: boolean;
  stageFilter: StageFilter;
}

export function greenChipShown(orders: readonly Order[], mode: ListMode): boolean {
  if (!isGreenTab(mode.tab) || mode.searchActive) return false;
  return mode.greenOn || orders.some((o) => o.greenChannel);
}

export function greenChipLabel(orders: readonly Order[]): string {
  const count = orders.filter((o) => o.greenChannel).length;
  return count > 0 ? `绿通 ${count}` : '绿通';
}

export type StageFilter = '' | 'deal' | 'callback' | StageKey;

export interface StageChip {
  key: StageFilter;
  label: string;
}

function matchesStage(order: Order, filter: StageFilter, now: number): boolean {
  switch (filter) {
    case '':
      return true;
    case 'deal':
      return order.canSubmitDeal;
    case 'callback':
      return isCallbackDue(order, now);
    default:
      return orderStage(order) === filter;
  }
}

/** The stage chips of the following tab, each with its count over the loaded list when above 0. */
export function stageChips(orders: readonly Order[], now: number): StageChip[] {
  const chips: StageChip[] = [
    { key: '', label: '全部' },
    { key: 'deal', label: '待提交成交' },
    { key: 'callback', label: '该回访' },
    ...STAGES.map((s) => ({ key: s.key, label: s.label })),
  ];
  return chips.map((chip) => {
    const count = orders.filter((o) => matchesStage(o, chip.key, now)).length;
    return count > 0 ? { key: chip.key, label: `${chip.label} ${count}` } : chip;
  });
}

/** The cards shown: filtered by the green or stage filter, then heaviest first (stable). */
export function visibleOrders(orders: readonly Order[], mode: ListMode, now: number): Order[] {
  const greenTab = isGreenTab(mode.tab) && !mode.searchActive;
  let list: Order[];
  if (mode.greenOn && greenTab) list = orders.filter((o) => o.greenChannel);
  else if (mode.tab === 'following') list = orders.filter((o) => matchesStage(o, mode.stageFilter, now));
  else list = [...orders];
  const greenFirst = greenTab && !mode.greenOn;
  const weight = (o: Order) => (o.pinned ? 1 : 0) + (greenFirst && o.greenChannel ? 2 : 0);
  return list
    .map((order, index) => ({ order, index, weight: weight(order) }))
    .sort((a, b) => b.weight - a.weight || a.index - b.index)
    .map((entry) => entry.order);
}

// ------------------------------------------------------------------- tone

export interface OrderTone {
  fg: string;
  soft: string;
  bar: string;
  bg: string;
  badge: string;
}

type Colours = [fg: string, soft: string, bar: string, bg: string];

// A Map, not an object: the stage key is the backend's text, and an object
// would answer "constructor" or "toString" with what it inherits.
const STAGE_COLOURS: ReadonlyMap<string, Colours> = new Map([
  ['lp_inquiry', ['#9a5b12', '#f8ecd8', '#d4892a', '#fffbf5']],
  ['lp_driver_assigned', ['#1f6b55', '#dcefe7', '#2f8f72', '#f4fbf8']],
  ['lp_loading', ['#1f5f8a', '#dceaf5', '#2f7aaf', '#f5fafd']],
  ['lp_in_transit', ['#3d4a78', '#e2e6f4', '#5b6ba5', '#f7f8fc']],
  ['lp_delivered', ['#4a5a48', '#e4ebe2', '#6b7b68', '#f7f8f6']],
]);

function tone([fg, soft, bar, bg]: Colours, badge: string): OrderTone {
  return { fg, soft, bar, bg, badge };
}

/** The card's colours by status and stage, and the text of its status badge. */
export function orderTone(order: Order): OrderTone {
  switch (order.status) {
    case ORDER_STATUS.pendingAccept:
      return tone(['#956400', '#fbf3db', '#d4a017', '#fffcf5'], order.statusLabel);
    case ORDER_STATUS.dealPendingReview:
      return tone(['#956400', '#fbf3db', '#c48a12', '#fffbf3'], order.statusLabel);
    case ORDER_STATUS.correctionPendingReview:
      return tone(['#1f6c9f', '#e1f3fe', '#1f6c9f', '#f5fbfe'], order.statusLabel);
    case ORDER_STATUS.following: {
      const stage = orderStage(order);
      const step = STAGES.find((s) => s.key === stage)?.label;
      const badge = order.logisticsProgressLabel || step || '跟单';
      return tone(STAGE_COLOURS.get(stage) ?? ['#2f5d50', '#edf3ec', '#2f5d50', '#fff'], badge);
    }
    default:
      return tone(['#6f6b63', '#f0eeea', '#e5e2db', '#fff'], order.statusLabel || '订单');
  }
}

const HOUR_MS = 3_600_000;

/** The class of a deadline countdown for the time left (undefined: no countdown). */
export function countdownClass(ms: number | undefined): string {
  if (ms === undefined) return 'countdown';
  if (ms <= 0) return 'countdown bad';
  if (ms < HOUR_MS) return 'countdown warn';
  return 'countdown';
}

/** Whether the card's number line carries a deadline part (a countdown or the label alone). */
export function hasDeadlineText(order: Order): boolean {
  return order.deadlineLabel !== '' || msUntil(order.deadlineAt, 0) !== undefined;
}

// ------------------------------------------------------------- card lines

export function routeText(order: Order): string {
  return `${order.origin || '出发地'} → ${order.dest || '目的地'}`;
}

export function orderNumberText(order: Order): string {
  return order.orderNo || `#${order.id}`;
}

/** Who, what and how much: the card's second line. */
export function cardPartyLine(order: Order): string {
  const parts = [contactDisplayName(order)];
  if (order.cargoName) parts.push(order.cargoName);
  if (order.weightTons !== undefined) parts.push(`${order.weightTons}吨`);
  if (order.vehicleLength) parts.push(order.vehicleLength);
  return parts.join(' · ');
}

/** The order number and the freight, when known. */
export function cardNumberLine(order: Order): string {
  const number = orderNumberText(order);
  return order.freightAmount === undefined ? number : `${number} · ${formatMoney(order.freightAmount)}`;
}

export interface CardLine {
  text: string;
  className: string;
}

export function cardDetailLines(order: Order): CardLine[] {
  const lines: CardLine[] = [];
  if (order.originAddress) lines.push({ text: `装：${order.originAddress}`, className: 'meta clip' });
  if (order.destAddress) lines.push({ text: `卸：${order.destAddress}`, className: 'meta clip' });
  if (order.loadingTime) lines.push({ text: `装货时间：${order.loadingTime}`, className: 'hint-line warn' });
  if (order.remark) lines.push({ text: `备注：${order.remark}`, className: 'meta clip' });
  return lines;
}

/** The one hint that matters most for the order, if any. */
export function cardHint(order: Order, callbackDue: boolean): CardLine | undefined {
  if (order.dealRejectReason) return { text: `成交被驳回：${order.dealRejectReason}`, className: 'hint-line bad' };
  if (order.canSubmitDeal) return { text: '待提交成交', className: 'hint-line accent' };
  if (callbackDue) return { text: '该回访', className: 'hint-line warn' };
  if (order.status === ORDER_STATUS.correctionPendingReview) {
    return { text: `纠错：${order.invalidReasonLabel || '待审'}`, className: 'hint-line mine' };
  }
  return undefined;
}

export type CardAction = 'accept' | 'cancelCorrection' | 'call' | 'pin' | 'lock' | 'note' | 'correction';

export interface CardButton {
  action: CardAction;
  label: string;
  disabled: boolean;
}

/** The card's buttons for the order's status; `busy` names the order's running action. */
export function cardButtons(order: Order, busy: string | undefined): CardButton[] {
  const isBusy = busy !== undefined;
  const buttons: CardButton[] = [];
  if (order.status === ORDER_STATUS.pendingAccept) {
    let label = '立即接单';
    if (!order.canAccept) label = '已超时不可接';
    else if (busy === 'accept') label = '接单中…';
    buttons.push({ action: 'accept', label, disabled: isBusy || !order.canAccept });
  }
  if (order.status === ORDER_STATUS.correctionPendingReview) {
    buttons.push({ action: 'cancelCorrection', label: '撤回纠错', disabled: isBusy });
  }
  if (
    order.contactDialToken &&
    (order.status === ORDER_STATUS.following || order.status === ORDER_STATUS.dealPendingReview)
  ) {
    buttons.push({ action: 'call', label: busy === 'call' ? '取号中…' : '联系货主', disabled: isBusy });
  }
  if (order.status === ORDER_STATUS.following) {
    buttons.push(
      { action: 'pin', label: order.pinned ? '取消置顶' : '置顶', disabled: isBusy },
      { action: 'lock', label: order.locked ? '取消锁单' : '锁单', disabled: isBusy },
      { action: 'note', label: order.staffNote ? '改备注' : '备注', disabled: isBusy },
      { action: 'correction', label: '纠错', disabled: isBusy },
    );
  }
  return buttons;
}

// ------------------------------------------------------------- claim feed

const MINUTE_MS = 60_000;

/** When the next claim is allowed after the backend named a wait (0 or less: at once). */
export function nextClaimAt(waitMinutes: number, now: number): number {
  return waitMinutes > 0 ? now + waitMinutes * MINUTE_MS : 0;
}

/** The wait after a successful claim: an hour when the backend names none, at least a minute. */
export function waitAfterClaim(waitMinutes: number): number {
  if (!waitMinutes) return 60;
  return Math.max(1, waitMinutes);
}

export function claimWaiting(next: number, now: number): boolean {
  return next - now > 0;
}

export function claimLabel(next: number, claiming: boolean, now: number): string {
  if (claiming) return '更新中…';
  const left = next - now;
  if (left <= 0) return '更新货源';
  if (left >= 55 * MINUTE_MS) return '一小时后';
  return `${Math.max(1, Math.ceil(left / MINUTE_MS))}分钟后`;
}

/** The feed row's second line: who, then cargo and vehicle length. */
export function feedPartyLine(order: Order): string {
  const goods = [order.cargoName, order.vehicleLength].filter(Boolean).join(' · ');
  return goods ? `${contactDisplayName(order)} · ${goods}` : contactDisplayName(order);
}
