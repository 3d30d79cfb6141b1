// The address book's rules: the list query, the stale-follow-up banner, the
// lines of a row and of the detail, the appointment time and texts, and the
// success texts of the actions. Pure functions, no React, no host call.

import { phoneDigits, shortTime } from '../../frame/helpers';
import { contactName, type Contact, type ContactKind, type PhoneChange, type RelatedOrder } from './model';

// ------------------------------------------------------------------- list

export type ContactScope = 'team' | 'mine';

export type ContactsQuery = {
  kind: ContactKind;
  q: string;
  scope: ContactScope;
};

/** GET /contacts: the search text goes as typed; only a manager's team toggle asks for the team. */
export function contactsQuery(kind: ContactKind, q: string, team: boolean, isManager: boolean): ContactsQuery {
  return { kind, q, scope: isManager && team ? 'team' : 'mine' };
}

/** The list cache's key of a query. */
export function queryKey(query: ContactsQuery): string {
  return [query.kind, query.scope, query.q].join('|');
}

// ------------------------------------------------------------ stale banner

const STALE_NAMES_SHOWN = 8;

/** The banner over a shipper list naming the contacts without a follow-up for 3 days. */
export function staleBannerText(names: readonly string[]): string {
  const shown = names
    .slice(0, STALE_NAMES_SHOWN)
    .map((n) => n || '未命名')
    .join('、');
  if (names.length === 1) return `${shown} 已经 3 天没有跟进，请尽快写跟进。`;
  const more = names.length > STALE_NAMES_SHOWN ? ' 等' : '';
  return `有 ${names.length} 位货主已经 3 天没有跟进：${shown}${more}。请尽快写跟进。`;
}

/** The banner's text for a loaded list, or none when it shows no banner. */
export function staleBanner(kind: ContactKind, contacts: readonly Contact[]): string | undefined {
  if (kind !== 'owner') return undefined;
  const names = contacts.filter((c) => c.followStale).map((c) => c.name);
  return names.length > 0 ? staleBannerText(names) : undefined;
}

// ---------------------------------------------------------------- a row

/** The masked number (else the full one) and the plate. */
export function rowPhoneLine(contact: Contact): string {
  const phone = contact.phoneMasked || contact.phone;
  return [phone, contact.plate && `· ${contact.plate}`].filter(Boolean).join(' ');
}

/** How the contact came in and when it was last followed up. */
export function rowIntakeLine(contact: Contact): string {
  const last = shortTime(contact.lastFollowAt);
  return last ? `${contact.intakeLabel} · ${last}` : contact.intakeLabel;
}

export function originLine(contact: Contact): string {
  return contact.originName ? `来自 ${contact.originName}` : '';
}

// ------------------------------------------------------------- the detail

/** Who the contact belongs to and whether a number change waits; empty when neither. */
export function ownerLine(contact: Contact): string {
  return [contact.ownerName, contact.phonePending ? '改号待审' : ''].filter(Boolean).join(' · ');
}

export function phoneChangeText(change: PhoneChange): string {
  const head = change.status === 'rejected' ? '电话修改被驳回' : '新号码待审核';
  const note = change.reviewNote ? ` · ${change.reviewNote}` : '';
  return `${head}：${change.oldPhone} → ${change.newPhone}${note}`;
}

export const PHONE_REVIEW_LINE = '改电话会提交审核。通过之前，列表和拨打仍用现在的号码。';

export interface SaveAnswer {
  contact?: Contact;
  message: string;
  /** The answer's flag as sent: only the boolean true counts. */
  phonePending: unknown;
}

export function saveSuccessText(answer: SaveAnswer): string {
  if (answer.message) return answer.message;
  if (answer.phonePending === true) return '修改电话要后台审核。通过之前，列表仍用现在的号码。';
  return '已保存';
}

/** Fewer digits than this are no usable number. */
export const DIAL_MIN_DIGITS = 7;

// ----------------------------------------------------------- appointments

/** The appointment field's value as sent: "YYYY-MM-DD HH:MM". */
export function scheduledAtFromField(value: string): string {
  return value.trim().replace('T', ' ').slice(0, 16);
}

export function appointmentHint(kind: ContactKind): string {
  return kind === 'driver'
    ? '约沟通，或约他什么时候能出车。到点前本机提醒。'
    : '约沟通，或约下次发货。到点前本机提醒。';
}

/** The calendar file's title. */
export function appointmentTitle(label: string, name: string): string {
  return `${label} · ${name || '联系人'}`;
}

/** The time of an appointment and its note. */
export function appointmentLine(scheduledAt: string, note: string): string {
  return [shortTime(scheduledAt), note].filter(Boolean).join(' · ');
}

// ----------------------------------------------------------------- dialogs

export function relatedOrdersTitle(contact: Contact): string {
  return `${contact.name || '联系人'}的订单`;
}

export function relatedOrderNo(order: RelatedOrder): string {
  return order.orderNo || `订单#${order.id}`;
}

export function relatedOrderRoute(order: RelatedOrder): string {
  return `${order.origin || '—'} → ${order.dest || '—'}`;
}

export function transferTitle(contact: Contact): string {
  return `划转${contactName(contact)}`;
}

export function transferDoneText(contact: Contact, colleague: string): string {
  return `已把${contactName(contact)}划给${colleague}`;
}

export function handoverDoneText(giver: string, moved: number, taker: string): string {
  return `已把${giver}的 ${moved} 名客户划给${taker}`;
}

/** "确认交接" is pressable once both sides are picked, differ, and nothing is being sent. */
export function canConfirmHandover(from: number | undefined, to: number | undefined, sending: boolean): boolean {
  return !sending && from !== undefined && to !== undefined && from !== to;
}

export { phoneDigits };
