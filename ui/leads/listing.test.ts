import { describe, expect, it } from 'vitest';
import {
  cacheKey,
  canClaimLead,
  channelAfterLoad,
  channelGroup,
  channelTabs,
  detailNumberLine,
  emptyListText,
  groupTarget,
  groupTitle,
  leadMetaLine,
  leadName,
  leadRoute,
  leadsQuery,
  leadTag,
  phoneDigits,
  phoneSearch,
  reclaimCountdown,
  reclaimScopeTabs,
  resultTabs,
  scopeTabs,
  SCOPED_NUMBER_LINE,
  searchOnArrival,
  visibleLeads,
  type EmptyListState,
  type ReclaimCountdownText,
} from './listing';
import { readChannels, readCounts, readLead, type ChannelGroup, type Lead, type LeadChannel } from './model';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every row must hold in both. The fixed now is late on 30 April in UTC and
// New York but already 07:30 on 1 May in China, so a reclaim time read in the
// machine's zone shows up as hours off.
const NOW = Date.UTC(2026, 3, 30, 23, 30, 0); // 2026-05-01 07:30:00 China time

function lead(raw: Record<string, unknown>): Lead {
  const l = readLead({ id: 1, ...raw });
  if (!l) throw new Error('fixture is no lead');
  return l;
}

const LIVE = { key: 'live', label: '实时货源' };

describe('reading the list answer', () => {
  it.each<[string, unknown, LeadChannel[]]>([
    ['no list: the claim pool', undefined, [LIVE, { key: 'a1', label: 'A1渠道线索' }]],
    ['an empty list: the claim pool', [], [LIVE, { key: 'a1', label: 'A1渠道线索' }]],
    ['only entries without a key: the claim pool', [{ key: '', label: 'x' }, { label: 'y' }, 'a'], [
      LIVE,
      { key: 'a1', label: 'A1渠道线索' },
    ]],
    ['labels kept, a missing one reads as the key, keyless and non-object entries dropped', [
      { key: 'a', label: 'A线索池' },
      { key: '', label: '空' },
      7,
      { key: 'b' },
      { key: 5, label: '数字键' },
    ], [LIVE, { key: 'a', label: 'A线索池' }, { key: 'b', label: 'b' }]],
    ["the backend's live entry gives way to the client's own, first", [
      { key: 'c', label: 'C渠道' },
      { key: 'live', label: '直播货源' },
    ], [LIVE, { key: 'c', label: 'C渠道' }]],
  ])('channels: %s', (_name, value, expected) => {
    expect(readChannels(value)).toEqual(expected);
  });

  it.each<[string, unknown, ReturnType<typeof readCounts>]>([
    ['numbers and numeric texts', { open: 3, followed: '5', holding: ' 2 ', returning: 4 }, {
      open: 3,
      followed: 5,
      returning: 4,
      holding: 2,
    }],
    ['missing and unreadable figures', { open: 'viele', followed: null }, { open: 0, followed: 0, returning: 0, holding: 0 }],
    ['no counts at all', [1, 2], { open: 0, followed: 0, returning: 0, holding: 0 }],
  ])('counts: %s', (_name, value, expected) => {
    expect(readCounts(value)).toEqual(expected);
  });
});

describe('groups and channel tabs', () => {
  it.each<[string, string, ChannelGroup, string]>([
    ['a', 'a', 'shipper', '货主线索'],
    ['e', 'e', 'shipper', '货主线索'],
    ['a1', 'a1', 'develop', '客户开拓'],
    ['live', 'live', 'develop', '客户开拓'],
    ['an unknown channel', 'x', 'develop', '客户开拓'],
  ])('%s belongs to its group', (_name, channel, group, title) => {
    expect(channelGroup(channel)).toBe(group);
    expect(groupTitle(channel)).toBe(title);
  });

  it.each<[ChannelGroup, string, string]>([
    ['develop', 'a', 'live'],
    ['develop', 'live', 'live'],
    ['develop', 'd', 'd'],
    ['develop', 'a1', 'a1'],
    ['develop', 'x', 'live'],
    ['shipper', 'c', 'a'],
    ['shipper', 'live', 'a'],
    ['shipper', 'b', 'b'],
    ['shipper', 'e', 'e'],
  ])('the %s button from %s goes to %s', (group, channel, target) => {
    expect(groupTarget(group, channel)).toBe(target);
  });

  it('labels tabs from the last channel list, else by default, in the fixed order', () => {
    const listed = readChannels([
      { key: 'a1', label: 'A1货源池' },
      { key: 'c', label: 'C渠道' },
      { key: 'b', label: '老客户' },
    ]);
    expect(channelTabs('develop', listed)).toEqual([
      { key: 'live', label: '实时货源' },
      { key: 'c', label: 'C渠道' },
      { key: 'd', label: 'D线索' },
      { key: 'a1', label: 'A1货源池' },
    ]);
    expect(channelTabs('shipper', []).map((t) => t.label)).toEqual(['A线索', 'B线索', '大客户线索']);
    expect(channelTabs('shipper', listed).map((t) => t.label)).toEqual(['A线索', '老客户', '大客户线索']);
  });

  it('stays on a channel the user still has and moves to the first one otherwise', () => {
    const listed = readChannels([{ key: 'a' }, { key: 'b' }]);
    expect(channelAfterLoad(listed, 'b')).toBe('b');
    expect(channelAfterLoad(listed, 'e')).toBe('live');
    expect(channelAfterLoad(readChannels([]), 'a')).toBe('live');
  });
});

describe('the list query and the phone search', () => {
  it.each<[string, [string, string, string], Record<string, string>]>([
    ['a scoped channel sends its scope', ['a', 'open', ''], { channel: 'a', scope: 'open' }],
    ['the pool channel sends none', ['a1', 'returning', ''], { channel: 'a1' }],
    ['four digits are a search', ['b', 'followed', '1380'], { channel: 'b', scope: 'followed', phone: '1380' }],
    ['three digits are none', ['c', 'open', '138'], { channel: 'c', scope: 'open' }],
    ['digits only, cut to 11', ['e', 'holding', '138-0013-8000 99'], {
      channel: 'e',
      scope: 'holding',
      phone: '13800138000',
    }],
  ])('%s', (_name, [channel, scope, phone], expected) => {
    expect(leadsQuery(channel, scope, phone)).toEqual(expected);
  });

  it('keys the cache by channel, scope and search', () => {
    expect(cacheKey('a', 'open', '')).toBe('a|open|');
    expect(cacheKey('b', 'followed', '13800138000')).toBe('b|followed|13800138000');
  });

  it.each<[string, string, string]>([
    ['letters and signs dropped', 'ab13-8x 0', '1380'],
    ['at most 11 digits', '138001380001234', '13800138000'],
    ['nothing usable', '手机号', ''],
  ])('the field keeps digits: %s', (_name, typed, kept) => {
    expect(phoneDigits(typed)).toBe(kept);
  });

  it.each<[string, string, ReturnType<typeof phoneSearch>]>([
    ['an empty field applies the full list', '', { search: '' }],
    ['one digit is refused', '1', { error: '至少输入 4 位数字' }],
    ['three digits are refused', '138', { error: '至少输入 4 位数字' }],
    ['four digits apply', '1380', { search: '1380' }],
    ['a long number is cut to 11', '1380013800012', { search: '13800138000' }],
  ])('"搜索": %s', (_name, field, outcome) => {
    expect(phoneSearch(field)).toEqual(outcome);
  });

  it.each<[string, string | undefined, string]>([
    ['no number', undefined, ''],
    ['a number of 4 digits', '1380', '1380'],
    ['a number of 11 digits', '13800138000', '13800138000'],
    ['three digits, which "搜索" would refuse', '138', ''],
  ])('opened with %s: the search applied is %j', (_name, phone, search) => {
    expect(searchOnArrival(phone)).toBe(search);
  });
});

describe('scopes and the result filter', () => {
  const counts = { open: 3, followed: 5, holding: 2, returning: 4 };

  it.each<[string, string[], string[], string]>([
    ['open', ['待跟进 3 (on)', '已反馈 5', '即将回收 6'], [], 'holding'],
    ['followed', ['待跟进 3', '已反馈 5 (on)', '即将回收 6'], [], 'holding'],
    ['holding', ['待跟进 3', '已反馈 5', '即将回收 6 (on)'], ['未反馈 2 (on)', '已反馈 4'], 'holding'],
    ['returning', ['待跟进 3', '已反馈 5', '即将回收 6 (on)'], ['未反馈 2', '已反馈 4 (on)'], 'returning'],
  ])('in %s', (scope, row, reclaimRow, thirdGoesTo) => {
    const label = (t: { label: string; on: boolean }) => (t.on ? `${t.label} (on)` : t.label);
    expect(scopeTabs(counts, scope).map(label)).toEqual(row);
    expect(reclaimScopeTabs(counts, scope).map(label)).toEqual(reclaimRow);
    expect(scopeTabs(counts, scope)[2]?.scope).toBe(thirdGoesTo);
  });

  const loaded = [
    lead({ id: 1, result: 'booked' }),
    lead({ id: 2, result: 'booked' }),
    lead({ id: 3, result: 'idle' }),
    lead({ id: 4, result: '' }),
    lead({ id: 5, result: 'called_twice' }),
  ];

  it('counts every loaded lead under its tab, in the filter order', () => {
    expect(resultTabs(loaded).map((t) => t.label)).toEqual([
      '约定发货 2',
      '这票有货 0',
      '再联系 0',
      '这阵不发 1',
      '不再分配 0',
      '信息部 0',
    ]);
  });

  it.each<[string, string, string, boolean, number[]]>([
    ['followed: one result', 'a', 'followed', false, [1, 2]],
    ['returning: one result', 'b', 'returning', false, [1, 2]],
    ['a phone search: every result', 'a', 'followed', true, [1, 2, 3, 4, 5]],
    ['open: no filter', 'a', 'open', false, [1, 2, 3, 4, 5]],
    ['the pool channel: no filter', 'a1', 'followed', false, [1, 2, 3, 4, 5]],
  ])('%s', (_name, channel, scope, searchApplied, ids) => {
    expect(visibleLeads(loaded, { channel, scope, result: 'booked', searchApplied }).map((l) => l.id)).toEqual(ids);
  });
});

describe('the empty list', () => {
  const base: EmptyListState = { loading: false, searchApplied: false, channel: 'a', scope: 'open', loadedCount: 0 };
  it.each<[string, Partial<EmptyListState>, string]>([
    ['loading comes first', { loading: true, searchApplied: true, scope: 'holding' }, '加载中…'],
    ['then the phone search', { searchApplied: true, scope: 'holding' }, '没有这个手机号'],
    ['holding', { scope: 'holding', loadedCount: 3 }, '没有即将收回的未反馈货主'],
    ['followed, nothing loaded', { scope: 'followed' }, '还没有已反馈的货主'],
    ['returning, nothing loaded', { scope: 'returning' }, '这 5 天内没有即将回收的已反馈货主'],
    ['followed, the filter left nothing', { scope: 'followed', loadedCount: 3 }, '这一类还没有'],
    ['returning, the filter left nothing', { scope: 'returning', loadedCount: 1 }, '这一类还没有'],
    ['open', {}, '这个渠道暂时没有线索'],
    ['the pool channel whatever its scope', { channel: 'a1', scope: 'followed' }, '这个渠道暂时没有线索'],
  ])('%s', (_name, state, text) => {
    expect(emptyListText({ ...base, ...state })).toBe(text);
  });
});

describe('row and detail texts', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['watched wins', { watched: 1, statusLabel: '待跟进', channelLabel: 'A线索' }, '已关注'],
    ['then the status', { statusLabel: '待跟进', channelLabel: 'A线索' }, '待跟进'],
    ['then the channel', { channelLabel: 'A线索' }, 'A线索'],
    ['else none', {}, ''],
  ])('tag: %s', (_name, raw, tag) => {
    expect(leadTag(lead(raw))).toBe(tag);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['everything', { cargoName: '钢材', vehicleLength: '13米', dealCount: 3, result: 'booked' }, '钢材 13米 · 成交 3 · 约了下次发货'],
    ['no deals yet', { cargoName: '钢材', vehicleLength: '13米', dealCount: 0, result: 'no_answer' }, '钢材 13米 · 打不通'],
    ['an unknown result by its key', { cargoName: '钢材', result: 'called_twice' }, '钢材 · called_twice'],
    ['deals alone', { dealCount: '2' }, '成交 2'],
    ['nothing', {}, ''],
  ])('meta line: %s', (_name, raw, line) => {
    expect(leadMetaLine(lead(raw))).toBe(line);
  });

  it('names, routes and number lines', () => {
    expect(leadName(lead({}))).toBe('货主');
    expect(leadRoute(lead({ dest: '上海' }))).toBe('— → 上海');
    expect(leadRoute(lead({ origin: '临沂', dest: '上海' }))).toBe('临沂 → 上海');
    expect(detailNumberLine(lead({ contactPhone: '13800138000', freightAmount: '3200' }), false)).toBe(
      '13800138000 · ¥3,200',
    );
    expect(detailNumberLine(lead({}), false)).toBe('号码未公开 · —');
    expect(detailNumberLine(lead({ contactPhone: '13800138000' }), true)).toBe(SCOPED_NUMBER_LINE);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['claimable', { canClaim: true }, true],
    ['past its deadline', { canClaim: true, deadlineExpired: '1' }, false],
    ['not offered', { canClaim: false }, false],
  ])('claim: %s', (_name, raw, claimable) => {
    expect(canClaimLead(lead(raw))).toBe(claimable);
  });
});

describe('the reclaim countdown', () => {
  const pool = (figures: string, tone: 'warn' | 'bad' = 'warn'): ReclaimCountdownText => ({
    tone,
    title: '回到线索池',
    figures,
    footer: '再跟进一次会重新计算 15 天',
  });
  const hold = (figures: string, tone: 'warn' | 'bad' = 'warn'): ReclaimCountdownText => ({
    tone,
    title: '未反馈收回',
    figures,
    footer: '不反馈就收回，收回后不再分给你',
  });

  it.each<[string, string, string, ReclaimCountdownText | undefined]>([
    ['an hour left, read in China time', 'pool', '2026-05-01 08:30:00', pool('01:00:00')],
    ['30 hours with a "T"', 'hold', '2026-05-02T13:30:00', hold('1天 06:00:00')],
    ['blanks, fraction and zone letter cut off', 'pool', '  2026-05-01 08:30:00.123Z ', pool('01:00:00')],
    ['one second left', 'hold', '2026-05-01 07:30:01', hold('00:00:01')],
    ['due right now', 'hold', '2026-05-01 07:30:00', hold('即将收回', 'bad')],
    ['a passed pool time', 'pool', '2026-04-30 07:30:00', pool('即将回到线索池', 'bad')],
    ['minutes only: none', 'pool', '2026-05-01 08:30', undefined],
    ['a bare date: none', 'hold', '2026-05-01', undefined],
    ['19 characters that are no time: none', 'pool', 'tomorrow at eight!!', undefined],
    ['another kind: none', 'deal', '2026-05-01 08:30:00', undefined],
    ['no kind: none', '', '2026-05-01 08:30:00', undefined],
  ])('%s', (_name, kind, at, expected) => {
    expect(reclaimCountdown(at, kind, NOW)).toEqual(expected);
  });
});
