// Leads as the interface reads them: channels, the feedback results table,
// list rows, their feedback, and the items of the two start-up pop-ups.
// Every field goes through the shared coercions with its fallback.

import { asFlag, asNumber, asObject, asObjectList, asOptionalNumber, asText } from '../frame/helpers';

export type ChannelGroup = 'develop' | 'shipper';

export interface ChannelInfo {
  key: string;
  group: ChannelGroup;
  scoped: boolean;
  defaultLabel: string;
}

/** The seven channels the client knows, in tab order within each group. */
export const CHANNELS: readonly ChannelInfo[] = [
  { key: 'live', group: 'develop', scoped: false, defaultLabel: '实时货源' },
  { key: 'c', group: 'develop', scoped: true, defaultLabel: 'C线索' },
  { key: 'd', group: 'develop', scoped: true, defaultLabel: 'D线索' },
  { key: 'a1', group: 'develop', scoped: false, defaultLabel: 'A1货源' },
  { key: 'a', group: 'shipper', scoped: true, defaultLabel: 'A线索' },
  { key: 'b', group: 'shipper', scoped: true, defaultLabel: 'B线索' },
  { key: 'e', group: 'shipper', scoped: true, defaultLabel: '大客户线索' },
];

export type LeadScope = 'open' | 'followed' | 'holding' | 'returning';

export type FeedbackResult = 'booked' | 'idle' | 'has_cargo' | 'no_answer' | 'invalid' | 'from_info_dept';

export type TimeRule = 'required' | 'optional' | 'none';

export interface FeedbackResultInfo {
  key: FeedbackResult;
  buttonLabel: string;
  filterLabel: string;
  time: TimeRule;
  /** Title start of the local reminder; empty for results without a time. */
  reminderLabel: string;
}

/** Feedback results in button order. */
export const FEEDBACK_RESULTS: readonly FeedbackResultInfo[] = [
  { key: 'booked', buttonLabel: '约了下次发货', filterLabel: '约定发货', time: 'required', reminderLabel: '约定发货' },
  { key: 'idle', buttonLabel: '这阵不发', filterLabel: '这阵不发', time: 'optional', reminderLabel: '这阵不发' },
  { key: 'has_cargo', buttonLabel: '这票有货要做', filterLabel: '这票有货', time: 'optional', reminderLabel: '这票有货要做' },
  { key: 'no_answer', buttonLabel: '打不通', filterLabel: '再联系', time: 'optional', reminderLabel: '打不通' },
  { key: 'invalid', buttonLabel: '空号或不是货主', filterLabel: '不再分配', time: 'none', reminderLabel: '' },
  { key: 'from_info_dept', buttonLabel: '信息部', filterLabel: '信息部', time: 'none', reminderLabel: '' },
];

/** The result filter tabs' order. */
export const FILTER_ORDER: readonly FeedbackResult[] = [
  'booked',
  'has_cargo',
  'no_answer',
  'idle',
  'invalid',
  'from_info_dept',
];

/** The table row of a result key, if the key is one of the six. */
export function resultInfo(key: string): FeedbackResultInfo | undefined {
  return FEEDBACK_RESULTS.find((r) => r.key === key);
}

/** Whether a result shows the date-time field. */
export function takesTime(key: string): boolean {
  const info = resultInfo(key);
  return info !== undefined && info.time !== 'none';
}

export interface LeadChannel {
  key: string;
  label: string;
}

export interface LeadCounts {
  open: number;
  followed: number;
  returning: number;
  holding: number;
}

export interface LeadFeedback {
  result: string;
  resultLabel: string;
  nextContactOn: string;
  note: string;
  blacklistReason: string;
}

export interface Lead {
  id: number;
  channel: string;
  channelLabel: string;
  statusLabel: string;
  contactName: string;
  contactPhone: string;
  cargoName: string;
  vehicleType: string;
  vehicleLength: string;
  weightTons?: number;
  origin: string;
  dest: string;
  freightAmount?: number;
  remark: string;
  canClaim: boolean;
  deadlineExpired: boolean;
  dealCount: number;
  lastDealAt: string;
  result: string;
  reclaimAt: string;
  reclaimKind: string;
  watched: boolean;
  feedback?: LeadFeedback;
  wechatId: string;
}

/** A feedback record, only when the source is an object with a non-empty result. */
export function readLeadFeedback(value: unknown): LeadFeedback | undefined {
  const source = asObject(value);
  const result = asText(source?.result);
  if (!source || !result) return undefined;
  return {
    result,
    resultLabel: asText(source.resultLabel),
    nextContactOn: asText(source.nextContactOn),
    note: asText(source.note),
    blacklistReason: asText(source.blacklistReason),
  };
}

/** One list row; none when the element is not an object or its id is not above 0. */
export function readLead(value: unknown): Lead | undefined {
  const item = asObject(value);
  const id = asNumber(item?.id);
  if (!item || !(id > 0)) return undefined;
  return {
    id,
    channel: asText(item.channel),
    channelLabel: asText(item.channelLabel),
    statusLabel: asText(item.statusLabel),
    contactName: asText(item.contactName),
    contactPhone: asText(item.contactPhone),
    cargoName: asText(item.cargoName),
    vehicleType: asText(item.vehicleType),
    vehicleLength: asText(item.vehicleLength),
    weightTons: asOptionalNumber(item.weightTons),
    origin: asText(item.origin),
    dest: asText(item.dest),
    freightAmount: asOptionalNumber(item.freightAmount),
    remark: asText(item.remark),
    canClaim: asFlag(item.canClaim),
    deadlineExpired: asFlag(item.deadlineExpired),
    dealCount: asNumber(item.dealCount),
    lastDealAt: asText(item.lastDealAt),
    result: asText(item.result),
    reclaimAt: asText(item.reclaimAt),
    reclaimKind: asText(item.reclaimKind),
    watched: asFlag(item.watched),
    feedback: readLeadFeedback(item.feedback),
    wechatId: asText(item.wechatId),
  };
}

/** The rows of a list answer's items; an absent list reads as none. */
export function readLeads(items: unknown): Lead[] {
  return asObjectList(items)
    .map(readLead)
    .filter((lead): lead is Lead => lead !== undefined);
}

/** The facts the client keeps about a channel key, if it is one of the seven. */
export function channelInfo(key: string): ChannelInfo | undefined {
  return CHANNELS.find((c) => c.key === key);
}

/** Whether a channel's leads come in the scopes open, followed, holding and returning. */
export function isScopedChannel(key: string): boolean {
  return channelInfo(key)?.scoped ?? false;
}

export const LIVE_CHANNEL: LeadChannel = { key: 'live', label: '实时货源' };

// What a user without any channel of their own still has: the claim pool.
const FALLBACK_CHANNEL: LeadChannel = { key: 'a1', label: 'A1渠道线索' };

/**
 * The channels a user has, as the client lists them: the live feed first
 * (the client's own, whatever the backend says about it), then the backend's
 * channels in its order. Entries without a key are dropped, a missing label
 * reads as the key, and a list with nothing left stands for the claim pool.
 */
export function readChannels(value: unknown): LeadChannel[] {
  const listed: LeadChannel[] = [];
  for (const item of asObjectList(value)) {
    const key = asText(item.key);
    if (key) listed.push({ key, label: asText(item.label) || key });
  }
  const own = listed.length > 0 ? listed : [FALLBACK_CHANNEL];
  return [LIVE_CHANNEL, ...own.filter((c) => c.key !== LIVE_CHANNEL.key)];
}

/** The scope counts of a list answer; missing figures read as 0. */
export function readCounts(value: unknown): LeadCounts {
  const counts = asObject(value);
  return {
    open: asNumber(counts?.open),
    followed: asNumber(counts?.followed),
    returning: asNumber(counts?.returning),
    holding: asNumber(counts?.holding),
  };
}
