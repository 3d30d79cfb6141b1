// The quick search's rules: what a typed text asks for, which of the areas'
// own list searches it sends (every order tab the employee has, every lead
// channel, owners and drivers), how their answers fold into the three groups
// 订单 / 线索 / 通讯录, and where a found row opens. Pure functions: the
// dialog runs the calls through each area's own fetch.

import type { LeadStart } from '../../frame/moduleViews';
import {
  contactsQuery,
  KIND_LABELS,
  leadsQuery,
  LIVE_CHANNEL,
  type Contact,
  type ContactKind,
  type Lead,
  type LeadChannel,
} from '../../leads';
import { buildOrdersQuery, INITIAL_FILTERS, visibleOrderTabs, type Order, type OrderTab } from '../../orders';

/** What a typed text asks: the text itself, and the phone number it is, if it is one. */
export interface SearchQuery {
  /** The text trimmed; what the orders' and contacts' searches get. */
  text: string;
  /** 4 to 11 digits when the text is a phone number (or a part of one), else empty: the leads' search. */
  phone: string;
}

// The leads' phone search takes 4 to 11 digits (GET /leads refuses others).
const PHONE_MIN = 4;
const PHONE_MAX = 11;
// A number as people write it: digits with blanks, hyphens, a plus or brackets.
const NUMBER_TEXT = /^[\d\s\-+()]+$/;

/** What `input` asks for; none for a blank text. */
export function classifyQuery(input: string): SearchQuery | undefined {
  const text = input.trim();
  if (!text) return undefined;
  const digits = text.replace(/\D/g, '');
  const isPhone = NUMBER_TEXT.test(text) && digits.length >= PHONE_MIN && digits.length <= PHONE_MAX;
  return { text, phone: isPhone ? digits : '' };
}

export type SearchArea = 'orders' | 'leads' | 'contacts';

export const AREA_TITLES: ReadonlyMap<SearchArea, string> = new Map([
  ['orders', '订单'],
  ['leads', '线索'],
  ['contacts', '通讯录'],
]);

export const AREA_FAILURES: ReadonlyMap<SearchArea, string> = new Map([
  ['orders', '订单查询失败'],
  ['leads', '线索查询失败'],
  ['contacts', '通讯录查询失败'],
]);

const AREAS: readonly SearchArea[] = ['orders', 'leads', 'contacts'];

/** One list search of an area: an order tab, a lead channel or a contact kind. */
export interface PlannedCall {
  area: SearchArea;
  /** The tab, channel or kind key. */
  place: string;
  /** Its name as the area shows it ("跟单中", "A线索", "司机"). */
  placeLabel: string;
  query: Record<string, string>;
}

/**
 * GET /orders for every order tab the employee has, with the list's own
 * search: the approvals tab lists approvals, not orders, and is left out.
 */
export function orderCalls(query: SearchQuery, isManager: boolean): PlannedCall[] {
  return visibleOrderTabs(isManager)
    .filter((tab) => tab.key !== 'reviews')
    .map((tab) => ({
      area: 'orders',
      place: tab.key,
      placeLabel: tab.label,
      // No date choice: the list's query reads the time only for dates.
      query: buildOrdersQuery({ ...INITIAL_FILTERS, tab: tab.key, search: query.text }, 0),
    }));
}

/**
 * GET /leads with the phone search for every channel of the employee's
 * channel list; none for a text that is no phone number, and none for the
 * live feed, which is the claim feed and has no leads.
 */
export function leadCalls(query: SearchQuery, channels: readonly LeadChannel[]): PlannedCall[] {
  if (!query.phone) return [];
  return channels
    .filter((c) => c.key !== LIVE_CHANNEL.key)
    .map((c) => ({
      area: 'leads',
      place: c.key,
      placeLabel: c.label,
      query: leadsQuery(c.key, 'open', query.phone),
    }));
}

const CONTACT_KINDS: readonly ContactKind[] = ['owner', 'driver'];

/** GET /contacts for owners and drivers, as the address book's search box asks (the employee's own). */
export function contactCalls(query: SearchQuery, isManager: boolean): PlannedCall[] {
  return CONTACT_KINDS.map((kind) => ({
    area: 'contacts',
    place: kind,
    placeLabel: KIND_LABELS[kind],
    query: contactsQuery(kind, query.text, false, isManager),
  }));
}

/** Where a call stands: on its way, failed, or answered with its normalised rows. */
export type CallState<T> = { state: 'pending' } | { state: 'failed' } | { state: 'done'; items: readonly T[] };

export type CallOutcome =
  | (PlannedCall & { area: 'orders'; result: CallState<Order> })
  | (PlannedCall & { area: 'leads'; result: CallState<Lead> })
  | (PlannedCall & { area: 'contacts'; result: CallState<Contact> });

/** A found row, with the tab, channel or kind it was found in. */
export type SearchHit =
  | { area: 'orders'; key: string; place: string; placeLabel: string; order: Order }
  | { area: 'leads'; key: string; place: string; placeLabel: string; lead: Lead }
  | { area: 'contacts'; key: string; place: string; placeLabel: string; contact: Contact };

export interface SearchGroup {
  area: SearchArea;
  title: string;
  hits: SearchHit[];
  /** Some of the area's calls are still out. */
  pending: boolean;
  /** Some of the area's calls failed: the group says so, and shows what the others found. */
  failed: boolean;
}

function hitsOf(outcome: CallOutcome): SearchHit[] {
  const { place, placeLabel } = outcome;
  if (outcome.result.state !== 'done') return [];
  switch (outcome.area) {
    case 'orders': {
      const items = outcome.result.items as readonly Order[];
      return items.map((order) => ({ area: 'orders', key: `orders:${order.id}`, place, placeLabel, order }));
    }
    case 'leads': {
      const items = outcome.result.items as readonly Lead[];
      return items.map((lead) => ({ area: 'leads', key: `leads:${lead.id}`, place, placeLabel, lead }));
    }
    case 'contacts': {
      const items = outcome.result.items as readonly Contact[];
      return items.map((contact) => ({ area: 'contacts', key: `contacts:${contact.id}`, place, placeLabel, contact }));
    }
  }
}

/**
 * The answers folded into groups in the order 订单, 线索, 通讯录, each in the
 * order of its calls (tabs, channels, owners before drivers) and the
 * backend's order within a call. A row found in two places (a locked order
 * is also following) shows once, where it was found first. An area not
 * asked has no group.
 */
export function groupResults(outcomes: readonly CallOutcome[]): SearchGroup[] {
  const groups: SearchGroup[] = [];
  for (const area of AREAS) {
    const mine = outcomes.filter((o) => o.area === area);
    if (mine.length === 0) continue;
    const seen = new Set<string>();
    const hits: SearchHit[] = [];
    for (const outcome of mine) {
      for (const hit of hitsOf(outcome)) {
        if (seen.has(hit.key)) continue;
        seen.add(hit.key);
        hits.push(hit);
      }
    }
    groups.push({
      area,
      title: AREA_TITLES.get(area)!,
      hits,
      pending: mine.some((o) => o.result.state === 'pending'),
      failed: mine.some((o) => o.result.state === 'failed'),
    });
  }
  return groups;
}

/** The line under the field: "查找中…" while any call is out, the empty text once all found nothing. */
export function searchStatus(text: string, groups: readonly SearchGroup[]): string {
  if (groups.some((g) => g.pending)) return '查找中…';
  if (groups.every((g) => !g.failed && g.hits.length === 0)) return `没有找到「${text}」的订单、线索或联系人`;
  return '';
}

/** Where a found row opens, through the shell's navigation. */
export type SearchTarget =
  | { kind: 'order'; orderId: number; tab: OrderTab }
  | { kind: 'lead'; start: LeadStart }
  | { kind: 'contact'; contactId: number };

/**
 * The order on the tab it was found in; the lead in its channel with the
 * phone search applied and the lead selected; the contact in the address
 * book, opened.
 */
export function hitTarget(hit: SearchHit, query: SearchQuery): SearchTarget {
  switch (hit.area) {
    case 'orders':
      return { kind: 'order', orderId: hit.order.id, tab: hit.place as OrderTab };
    case 'leads':
      return { kind: 'lead', start: { channel: hit.place, scope: 'open', leadId: hit.lead.id, phone: query.phone } };
    case 'contacts':
      return { kind: 'contact', contactId: hit.contact.id };
  }
}
