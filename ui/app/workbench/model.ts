// The workbench's records: work done per period, the to-do answer split into
// lanes and approvals shown as to-dos, read from the backend's untyped
// answers; plus where a to-do leads when it is opened. The memo card reads
// its list through the leads module.

import { asNumber, asObject, asObjectList, asText } from '../../frame/helpers';
import type { LeadStart } from '../../frame/moduleViews';
import type { ReviewItem } from '../../orders';
import type { TodoLane } from './router';

// ---------------------------------------------------------------- work done

export type WorkPeriod = 'today' | 'week' | 'month' | 'year';

export const WORK_PERIODS: readonly { key: WorkPeriod; label: string }[] = [
  { key: 'today', label: '今日' },
  { key: 'week', label: '本周' },
  { key: 'month', label: '本月' },
  { key: 'year', label: '今年' },
];

export interface WorkCounts {
  leads: number;
  deals: number;
  corrections: number;
  total: number;
}

export type WorkDone = Record<WorkPeriod, WorkCounts>;

/** Reads a GET /me/work-done answer; a period the backend leaves out counts as zeros. */
export function readWorkDone(answer: unknown): WorkDone {
  const a = asObject(answer) ?? {};
  const counts = (raw: unknown): WorkCounts => {
    const p = asObject(raw) ?? {};
    return {
      leads: asNumber(p.leads),
      deals: asNumber(p.deals),
      corrections: asNumber(p.corrections),
      total: asNumber(p.total),
    };
  };
  return { today: counts(a.today), week: counts(a.week), month: counts(a.month), year: counts(a.year) };
}

// -------------------------------------------------------------------- to-dos

export interface TodoItem {
  /** For example "booked-12"; its prefix tells the kind when the lane does not. */
  id: string;
  lane: TodoLane;
  channel: string;
  /** The lead, contact, order or approval the item is about; 0 when unknown. */
  ref: number;
  tag: string;
  title: string;
  detail: string;
  whenText: string;
}

export interface Todos {
  items: TodoItem[];
  leadBadge: number;
  contactBadge: number;
  /** Per lane, never below the number of items listed in it. */
  counts: Record<Exclude<TodoLane, 'review'>, number>;
}

export const NO_TODOS: Todos = { items: [], leadBadge: 0, contactBadge: 0, counts: { lead: 0, contact: 0, other: 0 } };

const LANES: readonly string[] = ['lead', 'contact', 'other', 'review'];
const LEAD_PREFIXES = ['booked-', 'lead-', 'return-', 'hold-', 'claim-'];
const CONTACT_PREFIXES = ['appt-', 'contact-'];

const startsWithAny = (id: string, prefixes: readonly string[]) => prefixes.some((p) => id.startsWith(p));

/** The lane the backend names, else the one the id's prefix implies. */
export function todoLane(id: string, lane: string): TodoLane {
  if (LANES.includes(lane)) return lane as TodoLane;
  if (startsWithAny(id, LEAD_PREFIXES)) return 'lead';
  if (startsWithAny(id, CONTACT_PREFIXES)) return 'contact';
  return 'other';
}

/**
 * The record an item is about: its refId when above 0, else the number after
 * the id's first hyphen (the whole id without one). Appointment and claim ids
 * carry no usable number of their own, so they give 0.
 */
export function todoRef(id: string, refId: number): number {
  if (refId > 0) return refId;
  if (id.startsWith('appt-') || id.startsWith('claim-')) return 0;
  const hyphen = id.indexOf('-');
  const n = asNumber(hyphen < 0 ? id : id.slice(hyphen + 1));
  return n > 0 ? n : 0;
}

/** Reads a GET /me/todos answer. */
export function readTodos(answer: unknown): Todos {
  const a = asObject(answer) ?? {};
  const items: TodoItem[] = [];
  for (const raw of asObjectList(a.items)) {
    const id = asText(raw.id);
    if (id === '') continue;
    items.push({
      id,
      lane: todoLane(id, asText(raw.lane)),
      channel: asText(raw.channel),
      ref: todoRef(id, asNumber(raw.refId)),
      tag: asText(raw.tag),
      title: asText(raw.title),
      detail: asText(raw.detail),
      whenText: asText(raw.whenText),
    });
  }
  const listed = (lane: TodoLane) => items.filter((i) => i.lane === lane).length;
  return {
    items,
    leadBadge: asNumber(a.leadBadge),
    contactBadge: asNumber(a.contactBadge),
    counts: {
      lead: Math.max(asNumber(a.leadCount), listed('lead')),
      contact: Math.max(asNumber(a.contactCount), listed('contact')),
      other: Math.max(asNumber(a.otherCount), listed('other')),
    },
  };
}

/** Pending approvals as the review lane's to-dos. */
export function approvalTodos(reviews: readonly ReviewItem[]): TodoItem[] {
  return reviews.map((r) => ({
    id: `review-${r.id}`,
    lane: 'review',
    channel: '',
    ref: r.id,
    tag: r.reviewType === 'deal' ? '成交' : '纠错',
    title: r.orderNo || `#${r.id}`,
    detail: `${r.employeeName} · ${r.summary}`,
    whenText: '',
  }));
}

/** The items a lane lists, in the backend's order; the review lane lists the approvals. */
export function laneItems(todos: Todos, approvals: readonly TodoItem[], lane: TodoLane): readonly TodoItem[] {
  return lane === 'review' ? approvals : todos.items.filter((i) => i.lane === lane);
}

/** How many to-dos a lane holds, listed or not. */
export function laneCount(todos: Todos, approvals: readonly TodoItem[], lane: TodoLane): number {
  return lane === 'review' ? approvals.length : todos.counts[lane];
}

/** The lane button's text: its label, then its count when there is one. */
export function laneLabel(label: string, count: number): string {
  return count > 0 ? `${label} ${count}` : label;
}

/** The tag of a to-do row: "待办" when the backend gives none, a warning look for what is about to happen. */
export function todoTag(tag: string): { text: string; className: string } {
  return { text: tag || '待办', className: tag.startsWith('即将') ? 'tag warn' : 'tag' };
}

/** The muted line under a to-do's title. */
export function todoLine(item: TodoItem): string {
  return item.whenText ? `${item.detail} · ${item.whenText}` : item.detail;
}

/** Items of a lane the backend counts but does not list. */
function unlisted(listed: number, count: number): number {
  return Math.max(0, count - listed);
}

/** Rows the home card shows of a lane; the rest are behind "查看全部". */
export const HOME_ROWS = 2;

/** The home card's "查看全部" button text, or null when the card already shows everything. */
export function homeMoreText(listed: number, count: number): string | null {
  const n = unlisted(listed, count);
  if (listed <= HOME_ROWS && n === 0) return null;
  return n > 0 ? `查看全部 · 还有 ${n} 条` : '查看全部';
}

/** The lane page's way on to the page holding the to-dos it could not list, or null. */
export function laneMore(
  lane: TodoLane,
  listed: number,
  count: number,
): { text: string; page: 'leads' | 'contacts' } | null {
  const n = unlisted(listed, count);
  const page = lane === 'lead' ? 'leads' : lane === 'contact' ? 'contacts' : null;
  if (page === null || n === 0) return null;
  return { text: `还有 ${n} 条，打开对应页面`, page };
}

// ------------------------------------------------------------ opening a to-do

export type TodoTarget =
  | { kind: 'leads'; start: LeadStart }
  | { kind: 'contact'; contactId?: number }
  | { kind: 'reviews' }
  | { kind: 'order'; orderId: number }
  | { kind: 'following' };

const LEAD_CHANNELS = new Set(['b', 'c', 'd', 'e']);

function leadScope(id: string): string {
  if (id.startsWith('booked-')) return 'followed';
  if (id.startsWith('return-')) return 'returning';
  if (id.startsWith('hold-')) return 'holding';
  return 'open';
}

const optionalId = (n: number) => (n > 0 ? n : undefined);

/** Where opening a to-do leads. */
export function todoTarget(item: TodoItem): TodoTarget {
  switch (item.lane) {
    case 'lead':
      // A claim is a lead still in the pool: show it there rather than among the employee's own.
      if (item.id.startsWith('claim-')) {
        return { kind: 'leads', start: { channel: 'a1', scope: 'open', focusId: optionalId(item.ref) } };
      }
      return {
        kind: 'leads',
        start: {
          channel: LEAD_CHANNELS.has(item.channel) ? item.channel : 'a',
          scope: leadScope(item.id),
          leadId: optionalId(item.ref),
        },
      };
    case 'contact':
      return { kind: 'contact', contactId: optionalId(item.ref) };
    case 'review':
      return { kind: 'reviews' };
    default:
      return item.ref > 0 ? { kind: 'order', orderId: item.ref } : { kind: 'following' };
  }
}
