// The two start-up reminders of the leads as the interface reads them: the
// leads about to return to the pool, and today's due lead appointments.

import { asNumber, asObject, asObjectList, asText } from '../../frame/helpers';

/** A lead of the reclaim-due dialog. */
export interface ReclaimDueLead {
  id: number;
  /** b, c, d or e as given; anything else reads as a. */
  channel: string;
  channelLabel: string;
  contactName: string;
  route: string;
  leftText: string;
}

/** A lead appointment of the due pop-up. */
export interface DueLead {
  id: number;
  contactName: string;
  contactPhone: string;
  route: string;
  whenText: string;
  note: string;
  title: string;
}

const KNOWN_CHANNELS = new Set(['b', 'c', 'd', 'e']);

export function readReclaimDueLead(value: unknown): ReclaimDueLead | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  const channel = asText(item.channel);
  return {
    id,
    channel: KNOWN_CHANNELS.has(channel) ? channel : 'a',
    channelLabel: asText(item.channelLabel),
    contactName: asText(item.contactName) || '货主',
    route: asText(item.route),
    leftText: asText(item.leftText),
  };
}

export function readDueLead(value: unknown): DueLead | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  return {
    id,
    contactName: asText(item.contactName) || '货主',
    contactPhone: asText(item.contactPhone),
    route: asText(item.route),
    whenText: asText(item.whenText),
    note: asText(item.note),
    title: asText(item.title) || '约定要到了',
  };
}

function present<T>(value: T | undefined): value is T {
  return value !== undefined;
}

export interface ReclaimDue {
  count: number;
  items: ReclaimDueLead[];
}

/** The answer of GET /leads/reclaim-due; a count of 0 or none counts the items instead. */
export function readReclaimDue(answer: unknown): ReclaimDue {
  const source = asObject(answer);
  const items = asObjectList(source?.items).map(readReclaimDueLead).filter(present);
  const count = asNumber(source?.count);
  return { count: count === 0 ? items.length : count, items };
}

export function readDueLeads(answer: unknown): DueLead[] {
  return asObjectList(asObject(answer)?.items).map(readDueLead).filter(present);
}

/** The dialog's text for a count of leads. */
export function reclaimDueText(count: number): string {
  return (
    `你有 ${count} 条已反馈的线索，5 天内会回到线索池。再跟进一次会重新计算 15 天。` +
    '不处理就会进池，并通知你。下次打开还会提醒，直到你再跟进。'
  );
}

/** A listed lead's second line: channel, route and time left, the empty ones left out. */
export function reclaimDueLine(lead: ReclaimDueLead): string {
  return [lead.channelLabel, lead.route, lead.leftText].filter(Boolean).join(' · ');
}

/** The due pop-up's title: with a position once there are several. */
export function dueTitle(lead: DueLead, position: number, total: number): string {
  return total > 1 ? `${lead.title} ${position}/${total}` : lead.title;
}
