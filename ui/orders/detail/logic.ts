// What the order detail shows and offers, worked out from one order: the
// action bar, the texts of the main card and the driver card, the copy lines,
// the shipper number's reveal and the virtual-number check of save-to-contacts.
// No React, no host call.

import { formatMoney, msUntil, phoneDigits, shortTime } from '../../frame/helpers';
import {
  advanceLabel,
  isEnded,
  ORDER_STATUS,
  orderStage,
  type AssignedDriver,
  type Order,
} from '../model';

// ------------------------------------------------------------ derived facts

export interface DetailFacts {
  following: boolean;
  dealPending: boolean;
  correctionPending: boolean;
  ended: boolean;
  /** Label of the button that moves the order to its next stage, when offered. */
  advance: string | undefined;
  /** Following, still at the inquiry and without a driver: the truck is yet to be found. */
  needsDriver: boolean;
}

export function detailFacts(order: Order): DetailFacts {
  const following = order.status === ORDER_STATUS.following;
  return {
    following,
    dealPending: order.status === ORDER_STATUS.dealPendingReview,
    correctionPending: order.status === ORDER_STATUS.correctionPendingReview,
    ended: isEnded(order),
    advance: advanceLabel(order),
    needsDriver: following && orderStage(order) === 'lp_inquiry' && order.assignedDriver === undefined,
  };
}

// --------------------------------------------------------------- action bar

export type ActionKey =
  | 'accept'
  | 'assignDriver'
  | 'advance'
  | 'deal'
  | 'cancelDeal'
  | 'cancelCorrection'
  | 'pin'
  | 'lock'
  | 'watch'
  | 'contactResult'
  | 'correction';

export interface ActionButton {
  key: ActionKey;
  label: string;
  /** The success text of a button that runs a backend action; none for one that opens a dialog. */
  done?: string;
}

/** Which dialogs that live elsewhere are plugged in; a button that only opens an absent one is left out. */
export interface PluggedDialogs {
  driverAssign: boolean;
  contactResult: boolean;
}

/** The buttons of the action bar, in their order. */
export function actionButtons(order: Order, plugged: PluggedDialogs): ActionButton[] {
  const f = detailFacts(order);
  const out: ActionButton[] = [];
  if (order.canAccept) out.push({ key: 'accept', label: '立即接单' });
  if (f.needsDriver && plugged.driverAssign) out.push({ key: 'assignDriver', label: '手动录入司机' });
  if (f.following && f.advance) out.push({ key: 'advance', label: f.advance, done: f.advance });
  if (f.following && (order.canSubmitDeal || order.dealRejectReason)) {
    out.push({ key: 'deal', label: order.dealRejectReason ? '重新提交成交' : '提交成交' });
  }
  if (f.dealPending) out.push({ key: 'cancelDeal', label: '撤回成交', done: '已撤回成交' });
  if (f.correctionPending) out.push({ key: 'cancelCorrection', label: '撤回纠错', done: '已撤回纠错' });
  if (f.following) {
    out.push(
      order.pinned
        ? { key: 'pin', label: '取消置顶', done: '已取消置顶' }
        : { key: 'pin', label: '置顶', done: '已置顶' },
      order.locked
        ? { key: 'lock', label: '解锁', done: '已解锁' }
        : { key: 'lock', label: '锁单', done: '已锁单' },
      order.watched
        ? { key: 'watch', label: '取消关注', done: '已取消关注' }
        : { key: 'watch', label: '关注', done: '已关注' },
    );
    if (plugged.contactResult) out.push({ key: 'contactResult', label: '联系结果' });
    out.push({ key: 'correction', label: '纠错' });
  }
  return out;
}

export const ENDED_TEXT = '这张订单已结束，只能查看。';

// ---------------------------------------------------------- shipper number

/** A usable phone number has at least this many digits. */
export const MIN_PHONE_DIGITS = 7;

/**
 * How the detail gets the shipper's number: shown as sent when the backend
 * lets it be seen unmasked, fetched with the dial token otherwise, or not at
 * all without a token.
 */
export type PhoneSource = { kind: 'visible'; phone: string } | { kind: 'reveal' } | { kind: 'none' };

export function phoneSource(order: Order): PhoneSource {
  if (order.phoneVisible && !order.contactPhone.includes('*')) return { kind: 'visible', phone: order.contactPhone };
  return order.contactDialToken ? { kind: 'reveal' } : { kind: 'none' };
}

/**
 * What the number depends on. The reveal runs again only when this changes:
 * a reload after saving a note or pinning must not log another reveal.
 */
export function phoneKey(order: Order): string {
  return JSON.stringify([order.id, order.phoneVisible, order.contactPhone, order.contactDialToken]);
}

/** The "电话" row: the number shown, else why there is none yet. */
export function phoneRowText(order: Order, shown: string): string {
  if (shown) return shown;
  return order.contactDialToken ? '号码加载中' : '接单后显示';
}

/** A shown number that may be copied (a masked one may not). */
export function copyablePhone(shown: string): boolean {
  return shown !== '' && !shown.includes('*');
}

/**
 * A number that likely stops working: a service number (400/800), one longer
 * than a mobile number, or a mobile number from a virtual operator range.
 */
export function isVirtualNumber(digits: string): boolean {
  if (digits.length < MIN_PHONE_DIGITS) return false;
  if (digits.startsWith('400') || digits.startsWith('800') || digits.length > 11) return true;
  if (digits.length === 11) return ['162', '165', '167', '170', '171'].includes(digits.slice(0, 3));
  return false;
}

// ---------------------------------------------------------------- main card

function joinPresent(parts: readonly string[], separator = ' · '): string {
  return parts.filter((p) => p !== '').join(separator);
}

/** "货物": cargo, weight, truck type and length, the present ones. */
export function cargoText(order: Order): string {
  const weight = order.weightTons === undefined ? '' : `${order.weightTons} 吨`;
  return joinPresent([order.cargoName, weight, order.vehicleType, order.vehicleLength]) || '—';
}

export function shipperText(order: Order): string {
  return order.enterpriseName || order.shipperName || order.contactName || '—';
}

export function addressText(order: Order): string {
  return joinPresent([order.originAddress, order.destAddress], ' → ') || '—';
}

/** "运费": the freight, and the distance when known. */
export function freightText(order: Order): string {
  const distance = order.distanceKm === undefined ? '' : ` · ${order.distanceKm} 公里`;
  return formatMoney(order.freightAmount) + distance;
}

/**
 * "时限": a countdown to the deadline (the label alone without a readable
 * deadline time, a dash without either), then the next planned contact when set.
 */
export interface LimitRow {
  countdown: { deadlineAt: string; label: string } | undefined;
  /** Shown in place of the countdown when there is none. */
  fallback: string;
  nextContact: string;
}

export function limitRow(order: Order): LimitRow {
  return {
    countdown:
      msUntil(order.deadlineAt, 0) === undefined
        ? undefined
        : { deadlineAt: order.deadlineAt, label: order.deadlineLabel },
    fallback: order.deadlineLabel || '—',
    nextContact: order.nextContactAt ? ` · 下次联系 ${shortTime(order.nextContactAt)}` : '',
  };
}

/** The next-contact input (a local date-time) as the backend takes it. */
export function nextContactValue(input: string): string {
  return input.trim().replace('T', ' ');
}

// -------------------------------------------------------------- driver card

export interface DriverCardText {
  title: string;
  phone: string;
  channel: string;
  prices: string;
}

export function driverCardText(driver: AssignedDriver): DriverCardText {
  return {
    title: joinPresent([driver.name, driver.plate]) || '司机',
    phone: driver.phone,
    channel: joinPresent([driver.tradeChannelLabel, driver.onlinePlatformLabel, driver.platformOrderNo]),
    prices: `货主价 ${formatMoney(driver.shipperPrice)} · 司机价 ${formatMoney(driver.driverPrice)}`,
  };
}

// --------------------------------------------------------------- copy lines

export interface CopyLine {
  label: string;
  value: string;
  bold: boolean;
  /** False when the value already holds the shown number: the phone row copies that. */
  copyable: boolean;
}

export interface CopyLines {
  places: CopyLine[];
  facts: CopyLine[];
}

/** The places and facts of the order, one "label：value" line each, missing ones left out. */
export function copyLines(order: Order, shownPhone: string): CopyLines {
  const phone = shownPhone.length >= MIN_PHONE_DIGITS ? shownPhone : '';
  const line = (label: string, value: string, bold = false): CopyLine[] =>
    value.trim() === '' ? [] : [{ label, value, bold, copyable: !(phone && value.includes(phone)) }];
  const whole = (n: number | undefined, before: string, after: string) =>
    n === undefined ? '' : `${before}${Math.trunc(n)}${after}`;
  return {
    places: [
      ...line('发货地', order.origin === order.originAddress ? '' : order.origin),
      ...line('收货地', order.dest === order.destAddress ? '' : order.dest),
      ...line('发货地址', order.originAddress),
      ...line('收货地址', order.destAddress),
    ],
    facts: [
      ...line('货物', order.cargoName),
      ...line('吨位', order.weightTons === undefined ? '' : `${order.weightTons}吨`),
      ...line('车型', joinPresent([order.vehicleType, order.vehicleLength])),
      ...line('里程', whole(order.distanceKm, '', '公里')),
      ...line('运费', whole(order.freightAmount, '¥', '')),
      ...line('定金', order.depositText),
      ...line('装货时间', order.loadingTime, true),
      ...line('备注', order.remark),
    ],
  };
}

export { phoneDigits };
