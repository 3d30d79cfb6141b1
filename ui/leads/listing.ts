// The leads list's rules: groups and channel tabs, the list cache key and
// the query sent to the backend, the phone search, the scope tabs and the
// result filter, the texts of rows and of the detail, and the reclaim
// countdown. Pure functions; the countdown takes `now` (epoch ms) from its
// caller.

import { countdownText, formatMoney } from '../frame/helpers';
import {
  CHANNELS,
  FILTER_ORDER,
  isScopedChannel,
  resultInfo,
  type ChannelGroup,
  type FeedbackResult,
  type Lead,
  type LeadChannel,
  type LeadCounts,
} from './model';

// ------------------------------------------------------ groups and tabs

export const GROUPS: readonly { group: ChannelGroup; label: string }[] = [
  { group: 'develop', label: '客户开拓' },
  { group: 'shipper', label: '货主线索' },
];

const SHIPPER_CHANNELS = new Set(['a', 'b', 'e']);

/** The group a channel belongs to; anything but the shipper channels is customer development. */
export function channelGroup(channel: string): ChannelGroup {
  return SHIPPER_CHANNELS.has(channel) ? 'shipper' : 'develop';
}

/** The page title: the current group's name. */
export function groupTitle(channel: string): string {
  return channelGroup(channel) === 'shipper' ? '货主线索' : '客户开拓';
}

/** The channel a group button leads to: the current one when it is one of the group's tabs, else the first. */
export function groupTarget(group: ChannelGroup, channel: string): string {
  const tabs = CHANNELS.filter((c) => c.group === group);
  if (tabs.some((c) => c.key === channel)) return channel;
  return tabs[0]?.key ?? channel;
}

export interface ChannelTab {
  key: string;
  label: string;
}

/** A group's tabs in their fixed order, labelled by the last channel list where it names them. */
export function channelTabs(group: ChannelGroup, channels: readonly LeadChannel[]): ChannelTab[] {
  return CHANNELS.filter((c) => c.group === group).map((c) => ({
    key: c.key,
    label: channels.find((listed) => listed.key === c.key)?.label ?? c.defaultLabel,
  }));
}

/** Where the view belongs after a load: the current channel while the user still has it, else the list's first. */
export function channelAfterLoad(channels: readonly LeadChannel[], channel: string): string {
  if (channels.some((c) => c.key === channel)) return channel;
  return channels[0]?.key ?? 'live';
}

// ---------------------------------------------------- cache and query

const PHONE_MAX_DIGITS = 11;
const PHONE_MIN_DIGITS = 4;

/** What the phone field keeps of a typed text: its digits, at most 11. */
export function phoneDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, PHONE_MAX_DIGITS);
}

/** The list cache's key of a channel, scope and applied phone search. */
export function cacheKey(channel: string, scope: string, phone: string): string {
  return [channel, scope, phone].join('|');
}

/** The query of GET /leads. */
export function leadsQuery(channel: string, scope: string, phone: string): Record<string, string> {
  const query: Record<string, string> = { channel };
  if (isScopedChannel(channel)) query.scope = scope;
  const digits = phoneDigits(phone);
  if (digits.length >= PHONE_MIN_DIGITS) query.phone = digits;
  return query;
}

export const PHONE_TOO_SHORT = '至少输入 4 位数字';

/** "搜索": the search to apply, or the error to show (the applied search then stays). */
export function phoneSearch(field: string): { search: string } | { error: string } {
  const digits = phoneDigits(field);
  if (digits.length > 0 && digits.length < PHONE_MIN_DIGITS) return { error: PHONE_TOO_SHORT };
  return { search: digits };
}

/** The search a view opened with a phone number starts with: none for a number it would refuse. */
export function searchOnArrival(phone = ''): string {
  const outcome = phoneSearch(phone);
  return 'search' in outcome ? outcome.search : '';
}

// -------------------------------------------------- scopes and results

export interface ScopeTab {
  /** The scope a press goes to. */
  scope: string;
  label: string;
  on: boolean;
}

/** The two scopes that end in a reclaim: no feedback yet, or feedback and 15 days past. */
export function isReclaimScope(scope: string): boolean {
  return scope === 'holding' || scope === 'returning';
}

/** The scope row of a scoped channel. */
export function scopeTabs(counts: LeadCounts, scope: string): ScopeTab[] {
  const reclaim = isReclaimScope(scope);
  return [
    { scope: 'open', label: `待跟进 ${counts.open}`, on: scope === 'open' },
    { scope: 'followed', label: `已反馈 ${counts.followed}`, on: scope === 'followed' },
    { scope: reclaim ? scope : 'holding', label: `即将回收 ${counts.holding + counts.returning}`, on: reclaim },
  ];
}

/** The row under "即将回收" while in one of its two scopes; empty otherwise. */
export function reclaimScopeTabs(counts: LeadCounts, scope: string): ScopeTab[] {
  if (!isReclaimScope(scope)) return [];
  return [
    { scope: 'holding', label: `未反馈 ${counts.holding}`, on: scope === 'holding' },
    { scope: 'returning', label: `已反馈 ${counts.returning}`, on: scope === 'returning' },
  ];
}

/** Whether the result filter shows: scoped channels, in the scopes whose leads have feedback. */
export function showsResultFilter(channel: string, scope: string): boolean {
  return isScopedChannel(channel) && (scope === 'followed' || scope === 'returning');
}

export interface ResultTab {
  key: FeedbackResult;
  label: string;
}

/** The filter tabs, each with the number of loaded leads of that result. */
export function resultTabs(leads: readonly Lead[]): ResultTab[] {
  return FILTER_ORDER.map((key) => {
    const count = leads.filter((l) => l.result === key).length;
    return { key, label: `${resultInfo(key)?.filterLabel ?? key} ${count}` };
  });
}

export interface ListFilter {
  channel: string;
  scope: string;
  result: FeedbackResult;
  searchApplied: boolean;
}

/** The rows shown: one result where the filter shows, every loaded lead while a phone search is applied. */
export function visibleLeads(leads: readonly Lead[], filter: ListFilter): readonly Lead[] {
  if (!showsResultFilter(filter.channel, filter.scope) || filter.searchApplied) return leads;
  return leads.filter((l) => l.result === filter.result);
}

export interface EmptyListState {
  loading: boolean;
  searchApplied: boolean;
  channel: string;
  scope: string;
  /** Leads loaded before the result filter. */
  loadedCount: number;
}

/** The text of an empty list: the first that applies. */
export function emptyListText(state: EmptyListState): string {
  if (state.loading) return '加载中…';
  if (state.searchApplied) return '没有这个手机号';
  // Scopes mean nothing to the unscoped channels, whatever scope the view carries.
  if (isScopedChannel(state.channel)) {
    const { scope, loadedCount } = state;
    if (scope === 'holding') return '没有即将收回的未反馈货主';
    if (scope === 'followed' && loadedCount === 0) return '还没有已反馈的货主';
    if (scope === 'returning' && loadedCount === 0) return '这 5 天内没有即将回收的已反馈货主';
    if (scope === 'followed' || scope === 'returning') return '这一类还没有';
  }
  return '这个渠道暂时没有线索';
}

export const CHANNEL_HINT = '挖掘客户线索。24 小时未认领会回到线索池。这里是认领，不是老货主跟进。';
export const SEARCH_APPLIED_HINT = '正在按手机号查找你名下的线索，不用切换页面';

// ---------------------------------------------------- row and detail

export function leadName(lead: Lead): string {
  return lead.contactName || '货主';
}

/** The row's tag: watched first, then the status, then the channel; empty for none. */
export function leadTag(lead: Lead): string {
  if (lead.watched) return '已关注';
  return lead.statusLabel || lead.channelLabel;
}

export function leadRoute(lead: Lead): string {
  return `${lead.origin || '—'} → ${lead.dest || '—'}`;
}

/** A result as the list shows it: its button label, the raw key when it is not one of the six. */
export function resultText(key: string): string {
  return resultInfo(key)?.buttonLabel ?? key;
}

/** Goods, deals and the latest result, " · " between them; empty when the lead has none of them. */
export function leadMetaLine(lead: Lead): string {
  const goods = [lead.cargoName, lead.vehicleLength].filter(Boolean).join(' ');
  const parts = [goods];
  if (lead.dealCount > 0) parts.push(`成交 ${lead.dealCount}`);
  if (lead.result) parts.push(resultText(lead.result));
  return parts.filter(Boolean).join(' · ');
}

export const SCOPED_NUMBER_LINE = '老货主跟进 · 号码在下方卡片里，可复制后用微信/座机打';

/** The detail's second line: scoped leads keep their number in the lead card. */
export function detailNumberLine(lead: Lead, scoped: boolean): string {
  if (scoped) return SCOPED_NUMBER_LINE;
  return `${lead.contactPhone || '号码未公开'} · ${formatMoney(lead.freightAmount)}`;
}

export function canClaimLead(lead: Lead): boolean {
  return lead.canClaim && !lead.deadlineExpired;
}

/**
 * A pool lead the employee holds: claimed, so neither claimable nor past its
 * claim time. One whose claim time ran out unclaimed is nobody's: it takes
 * no feedback and its number stays masked.
 */
export function holdsPoolLead(lead: Lead): boolean {
  return !lead.canClaim && !lead.deadlineExpired;
}

// ----------------------------------------------------- reclaim countdown

const CHINA_OFFSET_MS = 8 * 3600 * 1000;
const RECLAIM_TIME = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;

/**
 * The instant of a reclaim time, a UTC+8 wall-clock text with seconds; none
 * for anything shorter (a time to the minute counts no seconds down).
 */
export function reclaimInstant(reclaimAt: string): number | undefined {
  const text = reclaimAt.trim().replace('T', ' ');
  if (text.length < 19) return undefined;
  const match = RECLAIM_TIME.exec(text.slice(0, 19));
  if (!match) return undefined;
  const [year, month, day, hour, minute, second] = match.slice(1).map(Number) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  return Date.UTC(year, month - 1, day, hour, minute, second) - CHINA_OFFSET_MS;
}

export type ReclaimKind = 'pool' | 'hold';

const RECLAIM_TEXTS: Record<ReclaimKind, { title: string; due: string; footer: string }> = {
  pool: { title: '回到线索池', due: '即将回到线索池', footer: '再跟进一次会重新计算 15 天' },
  hold: { title: '未反馈收回', due: '即将收回', footer: '不反馈就收回，收回后不再分给你' },
};

function isReclaimKind(kind: string): kind is ReclaimKind {
  return kind === 'pool' || kind === 'hold';
}

/** Whether a lead shows a reclaim countdown at all: a known kind and a readable time. */
export function hasReclaimCountdown(reclaimAt: string, reclaimKind: string): boolean {
  return isReclaimKind(reclaimKind) && reclaimInstant(reclaimAt) !== undefined;
}

export interface ReclaimCountdownText {
  /** Warning colours while time is left, bad colours from 0 on. */
  tone: 'warn' | 'bad';
  title: string;
  figures: string;
  footer: string;
}

/** The countdown box's three lines at `now`; none when the lead shows no countdown. */
export function reclaimCountdown(
  reclaimAt: string,
  reclaimKind: string,
  now: number,
): ReclaimCountdownText | undefined {
  if (!isReclaimKind(reclaimKind)) return undefined;
  const at = reclaimInstant(reclaimAt);
  if (at === undefined) return undefined;
  const texts = RECLAIM_TEXTS[reclaimKind];
  const remaining = at - now;
  return {
    tone: remaining > 0 ? 'warn' : 'bad',
    title: texts.title,
    figures: remaining > 0 ? countdownText(remaining) : texts.due,
    footer: texts.footer,
  };
}
