import { describe, expect, it } from 'vitest';
import {
  buildOrdersQuery,
  callbackAhead,
  callbacksDue,
  cardDetailLines,
  cardHint,
  cardNumberLine,
  cardPartyLine,
  claimLabel,
  claimWaiting,
  countdownClass,
  feedPartyLine,
  focusTarget,
  greenChipLabel,
  greenChipShown,
  hasDeadlineText,
  INITIAL_FILTERS,
  isCallbackDue,
  nextClaimAt,
  orderTone,
  routeText,
  stageChips,
  visibleOrders,
  visibleOrderTabs,
  waitAfterClaim,
  type ListMode,
  type OrderFilters,
} from './listing';
import { normalizeOrder, type Order } from './model';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every row must hold in both. The fixed now is late on 30 April in UTC and
// New York but already 07:30 on 1 May in China, so a date read in the
// machine's zone shows up as a wrong day.
const NOW = Date.UTC(2025, 3, 30, 23, 30, 0); // 2025-05-01 07:30:00 China time
const MINUTE = 60_000;

function order(raw: Record<string, unknown>): Order {
  const o = normalizeOrder({ id: 1, ...raw });
  if (!o) throw new Error('fixture is no order');
  return o;
}

describe('tabs and focus', () => {
  it('shows the approvals tab to managers only', () => {
    expect(visibleOrderTabs(false).map((t) => t.label)).toEqual(['待接单', '跟单中', '锁单中', '我发起的', '已完结']);
    expect(visibleOrderTabs(true).map((t) => t.label).at(-1)).toBe('待我审批');
  });

  it.each<[string, Parameters<typeof focusTarget>[0], ReturnType<typeof focusTarget>]>([
    ['an order', { orderId: 9 }, { tab: 'following', orderId: 9, tabChange: false }],
    ['an order among the approvals', { orderId: 9, reviews: true }, { tab: 'reviews', orderId: 9, tabChange: false }],
    ['an order on the tab it was found on', { orderId: 9, tab: 'done' }, { tab: 'done', orderId: 9, tabChange: false }],
    ['an order on an unknown tab', { orderId: 9, tab: 'constructor' }, { tab: 'following', orderId: 9, tabChange: false }],
    ['an order on the approvals tab', { orderId: 9, tab: 'reviews' }, { tab: 'following', orderId: 9, tabChange: false }],
    ['the approvals', { reviews: true }, { tab: 'reviews', tabChange: true }],
    ['the following tab', { following: true }, { tab: 'following', tabChange: true }],
  ])('focus on %s', (_name, focus, target) => {
    expect(focusTarget(focus)).toEqual(target);
  });
});

describe('the list query', () => {
  const astral = '𠀀'; // one code point, two UTF-16 units
  it.each<[string, Partial<OrderFilters>, Record<string, string>]>([
    ['the tab alone', {}, { tab: 'pending_accept' }],
    ['a number with a blank', { search: '138 0013' }, { tab: 'pending_accept', phone: '1380013', q: '138 0013' }],
    ['two digits: no phone', { search: '13' }, { tab: 'pending_accept', q: '13' }],
    ['a name: trimmed', { search: '  寿光菜商 ' }, { tab: 'pending_accept', q: '寿光菜商' }],
    ['blank texts', { search: '   ', dest: ' ' }, { tab: 'pending_accept' }],
    ['texts cut to 32 characters', { search: astral.repeat(40), dest: `${'北'.repeat(33)} ` }, {
      tab: 'pending_accept',
      q: astral.repeat(32),
      dest: '北'.repeat(32),
    }],
    ['self-entered only', { tab: 'following', selfOnly: true }, { tab: 'following', entry: 'self' }],
    ['today in China', { dateChoice: 'today' }, { tab: 'pending_accept', from: '2025-05-01', to: '2025-05-01' }],
    ['the last 7 days', { dateChoice: 'week' }, { tab: 'pending_accept', from: '2025-04-25', to: '2025-05-01' }],
    ['the last 30 days', { dateChoice: 'd30' }, { tab: 'pending_accept', from: '2025-04-02', to: '2025-05-01' }],
    ['custom dates swapped', { dateChoice: 'custom', customFrom: '2025-05-09', customTo: '2025-05-01' }, {
      tab: 'pending_accept',
      from: '2025-05-01',
      to: '2025-05-09',
    }],
    ['a custom start alone', { dateChoice: 'custom', customFrom: '2025-05-03' }, {
      tab: 'pending_accept',
      from: '2025-05-03',
      to: '2025-05-03',
    }],
    ['a custom end alone', { dateChoice: 'custom', customTo: '2025-05-04' }, {
      tab: 'pending_accept',
      from: '2025-05-04',
      to: '2025-05-04',
    }],
    ['custom without dates', { dateChoice: 'custom' }, { tab: 'pending_accept' }],
    ['custom dates kept but not chosen', { customFrom: '2025-05-03' }, { tab: 'pending_accept' }],
  ])('%s', (_name, change, query) => {
    expect(buildOrdersQuery({ ...INITIAL_FILTERS, ...change }, NOW)).toEqual(query);
  });
});

describe('callback due', () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ['the very second', { nextContactAt: '2025-05-01 07:30:00' }, true],
    ['one second later, with a T', { nextContactAt: '2025-05-01T07:30:01' }, false],
    ['without seconds, the minute before', { nextContactAt: '2025-05-01 07:29' }, true],
    ['the evening before (UTC reading would say later)', { nextContactAt: '2025-04-30 23:59:59' }, true],
    ['later that morning', { nextContactAt: '2025-05-01 09:00:00' }, false],
    ['no time', { nextContactAt: '' }, false],
    ['not a followed order', { nextContactAt: '2025-04-01 08:00:00', status: 'order_deal_pending_review' }, false],
  ])('%s', (_name, raw, due) => {
    expect(isCallbackDue(order({ status: 'order_following', ...raw }), NOW)).toBe(due);
  });

  // The view's clock runs only while a callback can still fall due.
  it.each<[string, Record<string, unknown>[], boolean, string]>([
    ['one still to come', [{ id: 1, nextContactAt: '2025-05-01 07:30:01' }], true, ''],
    ['all due', [{ id: 1, nextContactAt: '2025-05-01 07:29' }, { id: 2, nextContactAt: '2025-04-30 08:00' }], false, '1 2'],
    ['one due, one to come', [{ id: 1, nextContactAt: '2025-05-01 08:00' }, { id: 2, nextContactAt: '2025-05-01 07:00' }], true, '2'],
    ['none planned', [{ id: 1, nextContactAt: '' }], false, ''],
    ['planned on an order no longer followed', [{ id: 1, nextContactAt: '2025-05-02 08:00', status: 'order_completed' }], false, ''],
  ])('%s: still to come %s, due %j', (_name, raws, ahead, due) => {
    const list = raws.map((raw) => order({ status: 'order_following', ...raw }));
    expect(callbackAhead(list, NOW)).toBe(ahead);
    expect(callbacksDue(list, NOW)).toBe(due);
  });
});

describe('filters, counts and order of the list', () => {
  // Backend order: a b c d e f.
  const list = [
    order({ id: 1, status: 'order_following', logisticsProgress: 'lp_loading', pinned: true }),
    order({ id: 2, status: 'order_following', logisticsProgress: '', greenChannel: true }),
    order({ id: 3, status: 'order_following', logisticsProgress: 'lp_delivered', canSubmitDeal: true }),
    order({
      id: 4,
      status: 'order_following',
      logisticsProgress: 'lp_driver_matching',
      greenChannel: true,
      pinned: true,
      nextContactAt: '2025-05-01 07:00:00',
    }),
    order({ id: 5, status: 'order_following', logisticsProgress: 'lp_loading' }),
    order({ id: 6, status: 'order_following', logisticsProgress: 'lp_in_transit', nextContactAt: '2025-05-01 06:00' }),
  ];
  const following: ListMode = { tab: 'following', searchActive: false, greenOn: false, stageFilter: '' };

  it.each<[string, Partial<ListMode>, number[]]>([
    ['green and pinned first, else the backend order', {}, [4, 2, 1, 3, 5, 6]],
    ['only pins lift while searching', { searchActive: true }, [1, 4, 2, 3, 5, 6]],
    ['only pins lift off the green tabs', { tab: 'locked' }, [1, 4, 2, 3, 5, 6]],
    ['the green filter keeps green orders, pins first', { greenOn: true, stageFilter: 'lp_loading' }, [4, 2]],
    ['the green filter is off while searching', { greenOn: true, searchActive: true }, [1, 4, 2, 3, 5, 6]],
    ['deal ready', { stageFilter: 'deal' }, [3]],
    ['callback due', { stageFilter: 'callback' }, [4, 6]],
    ['the inquiry stage folds matching and empty keys', { stageFilter: 'lp_inquiry' }, [4, 2]],
    ['a stage', { stageFilter: 'lp_loading' }, [1, 5]],
    ['a stage with no orders', { stageFilter: 'lp_driver_assigned' }, []],
    ['stage filters only on the following tab', { tab: 'pending_accept', stageFilter: 'deal' }, [4, 2, 1, 3, 5, 6]],
  ])('%s', (_name, change, ids) => {
    expect(visibleOrders(list, { ...following, ...change }, NOW).map((o) => o.id)).toEqual(ids);
  });

  it('counts each stage chip over the loaded list', () => {
    expect(stageChips(list, NOW).map((c) => c.label)).toEqual([
      '全部 6',
      '待提交成交 1',
      '该回访 2',
      '找车 2',
      '已配车',
      '装货 2',
      '运输 1',
      '送达 1',
    ]);
    expect(stageChips(list, NOW).map((c) => c.key)).toEqual([
      '',
      'deal',
      'callback',
      'lp_inquiry',
      'lp_driver_assigned',
      'lp_loading',
      'lp_in_transit',
      'lp_delivered',
    ]);
  });

  it.each<[string, Order[], Partial<ListMode>, boolean]>([
    ['a green order on a green tab', list, {}, true],
    ['a green order on a green tab while searching', list, { searchActive: true }, false],
    ['a green order off the green tabs', list, { tab: 'done' }, false],
    ['no green order', [list[0]!], {}, false],
    ['no green order but the filter on', [list[0]!], { greenOn: true }, true],
  ])('green chip with %s', (_name, orders, change, shown) => {
    expect(greenChipShown(orders, { ...following, ...change })).toBe(shown);
  });

  it('labels the green chip with the green count when there is one', () => {
    expect(greenChipLabel(list)).toBe('绿通 2');
    expect(greenChipLabel([list[0]!])).toBe('绿通');
  });
});

describe('card tone', () => {
  it.each<[string, Record<string, unknown>, ReturnType<typeof orderTone>]>([
    ['pending accept', { status: 'order_pending_accept', statusLabel: '待接单' }, {
      fg: '#956400', soft: '#fbf3db', bar: '#d4a017', bg: '#fffcf5', badge: '待接单',
    }],
    ['deal pending review', { status: 'order_deal_pending_review', statusLabel: '成交审核中' }, {
      fg: '#956400', soft: '#fbf3db', bar: '#c48a12', bg: '#fffbf3', badge: '成交审核中',
    }],
    ['correction pending review', { status: 'order_invalid_source_pending_review', statusLabel: '纠错审核中' }, {
      fg: '#1f6c9f', soft: '#e1f3fe', bar: '#1f6c9f', bg: '#f5fbfe', badge: '纠错审核中',
    }],
    ['following, matching counts as inquiry', { status: 'order_following', logisticsProgress: 'lp_driver_matching' }, {
      fg: '#9a5b12', soft: '#f8ecd8', bar: '#d4892a', bg: '#fffbf5', badge: '找车',
    }],
    ['following, assigned', { status: 'order_following', logisticsProgress: 'lp_driver_assigned' }, {
      fg: '#1f6b55', soft: '#dcefe7', bar: '#2f8f72', bg: '#f4fbf8', badge: '已配车',
    }],
    ['following, loading, backend label', {
      status: 'order_following', logisticsProgress: 'lp_loading', logisticsProgressLabel: '装货中',
    }, { fg: '#1f5f8a', soft: '#dceaf5', bar: '#2f7aaf', bg: '#f5fafd', badge: '装货中' }],
    ['following, in transit', { status: 'order_following', logisticsProgress: 'lp_in_transit' }, {
      fg: '#3d4a78', soft: '#e2e6f4', bar: '#5b6ba5', bg: '#f7f8fc', badge: '运输',
    }],
    ['following, delivered', { status: 'order_following', logisticsProgress: 'lp_delivered' }, {
      fg: '#4a5a48', soft: '#e4ebe2', bar: '#6b7b68', bg: '#f7f8f6', badge: '送达',
    }],
    ['following, unknown stage', { status: 'order_following', logisticsProgress: 'lp_customs' }, {
      fg: '#2f5d50', soft: '#edf3ec', bar: '#2f5d50', bg: '#fff', badge: '跟单',
    }],
    ['an ended order', { status: 'order_completed', statusLabel: '已完成' }, {
      fg: '#6f6b63', soft: '#f0eeea', bar: '#e5e2db', bg: '#fff', badge: '已完成',
    }],
    ['no status at all', {}, { fg: '#6f6b63', soft: '#f0eeea', bar: '#e5e2db', bg: '#fff', badge: '订单' }],
  ])('%s', (_name, raw, tone) => {
    expect(orderTone(order(raw))).toEqual(tone);
  });

  it.each<[string, number | undefined, string]>([
    ['no countdown', undefined, 'countdown'],
    ['run out', 0, 'countdown bad'],
    ['overdue', -5_000, 'countdown bad'],
    ['a second left', 1_000, 'countdown warn'],
    ['just under an hour', 3_599_999, 'countdown warn'],
    ['an hour', 3_600_000, 'countdown'],
  ])('countdown class with %s', (_name, ms, cls) => {
    expect(countdownClass(ms)).toBe(cls);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['a deadline time', { deadlineAt: '2025-05-01 08:00' }, true],
    ['a bare date gives no countdown', { deadlineAt: '2025-05-01' }, false],
    ['a bare date with a label', { deadlineAt: '2025-05-01', deadlineLabel: '接单时限' }, true],
    ['a label alone', { deadlineLabel: '接单时限' }, true],
    ['nothing', {}, false],
  ])('deadline part with %s', (_name, raw, shown) => {
    expect(hasDeadlineText(order(raw))).toBe(shown);
  });
});

describe('card lines', () => {
  const full = order({
    id: 8,
    orderNo: 'DD2025',
    origin: '寿光',
    dest: '北京',
    contactName: '',
    shipperName: '寿光菜商',
    cargoName: '蔬菜',
    weightTons: '12.5',
    vehicleLength: '9.6米',
    freightAmount: 12345.678,
    originAddress: '寿光市农产品物流园',
    destAddress: '北京新发地',
    loadingTime: '今天下午',
    remark: '<script>x</script>',
  });
  const bare = order({ id: 9 });

  it('writes the full card', () => {
    expect(routeText(full)).toBe('寿光 → 北京');
    expect(cardPartyLine(full)).toBe('寿光菜商 · 蔬菜 · 12.5吨 · 9.6米');
    expect(cardNumberLine(full)).toBe('DD2025 · ¥12,345.68');
    expect(cardDetailLines(full)).toEqual([
      { text: '装：寿光市农产品物流园', className: 'meta clip' },
      { text: '卸：北京新发地', className: 'meta clip' },
      { text: '装货时间：今天下午', className: 'hint-line warn' },
      { text: '备注：<script>x</script>', className: 'meta clip' },
    ]);
    expect(feedPartyLine(full)).toBe('寿光菜商 · 蔬菜 · 9.6米');
  });

  it('leaves out what is missing', () => {
    expect(routeText(bare)).toBe('出发地 → 目的地');
    expect(cardPartyLine(bare)).toBe('货主');
    expect(cardNumberLine(bare)).toBe('#9');
    expect(cardDetailLines(bare)).toEqual([]);
    expect(feedPartyLine(bare)).toBe('货主');
  });

  it.each<[string, Record<string, unknown>, string | undefined]>([
    ['a rejected deal comes first', {
      status: 'order_following', dealRejectReason: '回单不清', canSubmitDeal: true,
    }, '成交被驳回：回单不清|hint-line bad'],
    ['then a deal to report', {
      status: 'order_following', canSubmitDeal: true, nextContactAt: '2025-05-01 07:00',
    }, '待提交成交|hint-line accent'],
    ['then a callback', { status: 'order_following', nextContactAt: '2025-05-01 07:00' }, '该回访|hint-line warn'],
    ['a correction under review', {
      status: 'order_invalid_source_pending_review', invalidReasonLabel: '空号',
    }, '纠错：空号|hint-line mine'],
    ['a correction without a reason', { status: 'order_invalid_source_pending_review' }, '纠错：待审|hint-line mine'],
    ['nothing to say', { status: 'order_following', nextContactAt: '2025-05-02 07:00' }, undefined],
  ])('hint: %s', (_name, raw, hint) => {
    const line = cardHint(order(raw), isCallbackDue(order(raw), NOW));
    expect(line && `${line.text}|${line.className}`).toBe(hint);
  });
});

describe('claim pace', () => {
  it.each<[string, number, boolean, string, boolean]>([
    ['claiming', NOW + 30 * MINUTE, true, '更新中…', true],
    ['allowed at once', 0, false, '更新货源', false],
    ['the wait just over', NOW, false, '更新货源', false],
    ['59 minutes left', NOW + 59 * MINUTE, false, '一小时后', true],
    ['55 minutes left', NOW + 55 * MINUTE, false, '一小时后', true],
    ['54.2 minutes left', NOW + 54.2 * MINUTE, false, '55分钟后', true],
    ['a second left', NOW + 1_000, false, '1分钟后', true],
    ['exactly 3 minutes left', NOW + 3 * MINUTE, false, '3分钟后', true],
  ])('%s', (_name, next, claiming, label, waiting) => {
    expect(claimLabel(next, claiming, NOW)).toBe(label);
    expect(claiming || claimWaiting(next, NOW)).toBe(waiting);
  });

  it.each<[number, number]>([
    [0, 60],
    [30, 30],
    [0.2, 1],
    [-3, 1],
  ])('a claim answering a wait of %s minutes waits %s', (answer, wait) => {
    expect(waitAfterClaim(answer)).toBe(wait);
  });

  it.each<[number, number]>([
    [0, 0],
    [-2, 0],
    [30, NOW + 30 * MINUTE],
  ])('a wait query answering %s minutes allows the next claim at %s', (minutes, at) => {
    expect(nextClaimAt(minutes, NOW)).toBe(at);
  });
});
