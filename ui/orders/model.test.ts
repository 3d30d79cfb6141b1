import { describe, expect, it } from 'vitest';
import {
  advanceLabel,
  contactDisplayName,
  isEnded,
  normalizeFollowUps,
  normalizeOrder,
  normalizeOrders,
  normalizeReviewItems,
  orderStage,
  stageIndex,
  type Order,
} from './model';

// No row here depends on the time or the machine's zone.

function order(raw: Record<string, unknown>): Order {
  const o = normalizeOrder({ id: 1, ...raw });
  if (!o) throw new Error('fixture is no order');
  return o;
}

describe('reading orders', () => {
  it.each<[string, unknown, number | undefined]>([
    ['id 0', { id: 0 }, undefined],
    ['negative id', { id: -3 }, undefined],
    ['non-numeric id', { id: 'abc' }, undefined],
    ['missing id', { orderNo: 'X' }, undefined],
    ['not an object', [{ id: 3 }], undefined],
    ['null', null, undefined],
    ['id as text', { id: '12' }, 12],
    ['id as number', { id: 7 }, 7],
  ])('%s', (_name, raw, id) => {
    expect(normalizeOrder(raw)?.id).toBe(id);
  });

  it('drops non-orders from a list and keeps the backend order', () => {
    expect(normalizeOrders([{ id: 3 }, null, { id: 0 }, 'x', { id: '1' }]).map((o) => o.id)).toEqual([3, 1]);
    expect(normalizeOrders({ items: [] })).toEqual([]);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['absent on a pending order', { status: 'order_pending_accept' }, true],
    ['absent, pending but expired (text 1)', { status: 'order_pending_accept', deadlineExpired: '1' }, false],
    ['null on a pending order', { status: 'order_pending_accept', canAccept: null }, true],
    ['absent on a followed order', { status: 'order_following' }, false],
    ['explicit false wins over the status', { status: 'order_pending_accept', canAccept: false }, false],
    ['explicit true on an expired order', { status: 'order_following', deadlineExpired: true, canAccept: 1 }, true],
  ])('canAccept %s', (_name, raw, expected) => {
    expect(order(raw).canAccept).toBe(expected);
  });

  it.each<[string, Record<string, unknown>, number | undefined]>([
    ['freight given', { freightAmount: 3200, quotedAmount: 9 }, 3200],
    ['null freight falls back to the quote', { freightAmount: null, quotedAmount: '2800' }, 2800],
    ['absent freight falls back to the quote', { quotedAmount: 2800 }, 2800],
    ['empty freight does not fall back', { freightAmount: '', quotedAmount: 2800 }, undefined],
    ['neither', {}, undefined],
  ])('freight: %s', (_name, raw, expected) => {
    expect(order(raw).freightAmount).toBe(expected);
  });

  it('reads texts, flags and optional numbers field by field', () => {
    const o = order({
      orderNo: 42,
      status: 'order_following',
      statusLabel: '',
      pinned: 'true',
      locked: 'yes',
      greenChannel: 1,
      weightTons: '',
      distanceKm: ' 12.5 ',
      leadFeedback: ['not', 'an object'],
      remark: '<b>hi</b>',
    });
    expect(o).toMatchObject({
      orderNo: '',
      statusLabel: 'order_following',
      pinned: true,
      locked: false,
      greenChannel: true,
      weightTons: undefined,
      distanceKm: 12.5,
      leadFeedback: undefined,
      remark: '<b>hi</b>',
    });
  });

  it.each<[string, unknown, string | undefined]>([
    ['an empty phone is no driver', { phone: '', name: '王师傅' }, undefined],
    ['a numeric phone is no text', { phone: 13800000000 }, undefined],
    ['not an object', '138', undefined],
    ['a phone makes a driver', { phone: '13800000000', name: '王师傅', driverPrice: '3000' }, '13800000000'],
  ])('assigned driver: %s', (_name, raw, phone) => {
    expect(order({ assignedDriver: raw }).assignedDriver?.phone).toBe(phone);
  });

  it('reads the shipper history from its numeric samples', () => {
    const h = order({
      shipperHistory: {
        samples: ['x', 300, null, ''],
        earnedMin: '',
        earnedMax: 900,
        dealCount: 0,
        ownDeals: [{ orderNo: 'A1', earned: '120', at: '2025-05-01' }, { orderNo: 'A2', earned: null }, 'x'],
      },
    }).shipperHistory;
    expect(h).toEqual({
      samples: [300],
      dealCount: 1,
      earnedMin: 300,
      earnedMax: 900,
      earnedAvg: 0,
      ownDeals: [{ orderNo: 'A1', earned: 120, at: '2025-05-01' }],
    });
  });

  it.each<[string, unknown]>([
    ['no numeric sample', { samples: ['x', null] }],
    ['samples not a list', { samples: 300 }],
    ['not an object', [300]],
  ])('no shipper history with %s', (_name, raw) => {
    expect(order({ shipperHistory: raw }).shipperHistory).toBeUndefined();
  });

  it('keeps the larger deal count and the given bounds', () => {
    const h = order({ shipperHistory: { samples: [100, 50, 80], dealCount: '7', earnedMin: 10, earnedAvg: '77.5' } })
      .shipperHistory;
    expect(h).toMatchObject({ dealCount: 7, earnedMin: 10, earnedMax: 100, earnedAvg: 77.5 });
  });
});

describe('follow-ups and approvals', () => {
  it('drops follow-ups without an id above 0 and defaults the type', () => {
    expect(
      normalizeFollowUps([
        { id: 2, content: '已联系', followType: '', createdAt: '2025-05-01 08:00:00' },
        { id: 0, content: 'x' },
        { id: '3', content: 'y', followType: 'call' },
        null,
      ]),
    ).toEqual([
      { id: 2, content: '已联系', followType: 'note', createdAt: '2025-05-01 08:00:00' },
      { id: 3, content: 'y', followType: 'call', createdAt: '' },
    ]);
  });

  it('drops approvals without an id above 0 and defaults the type to a correction', () => {
    const items = normalizeReviewItems([{ id: 5, reviewType: 'deal' }, { id: -1 }, { id: 6 }]);
    expect(items.map((i) => [i.id, i.reviewType])).toEqual([
      [5, 'deal'],
      [6, 'invalid_source'],
    ]);
  });
});

describe('statuses and stages', () => {
  it.each<[string, string, number]>([
    ['', 'lp_inquiry', 0],
    ['lp_driver_matching', 'lp_inquiry', 0],
    ['lp_driver_assigned', 'lp_driver_assigned', 1],
    ['lp_delivered', 'lp_delivered', 4],
    ['lp_customs', 'lp_customs', 0],
  ])('stage %j folds to %j at step %i', (key, stage, index) => {
    const o = order({ logisticsProgress: key });
    expect(orderStage(o)).toBe(stage);
    expect(stageIndex(o)).toBe(index);
  });

  it.each<[string, Record<string, unknown>, string | undefined]>([
    ['assigned', { logisticsProgress: 'lp_driver_assigned' }, '标记装货'],
    ['loading', { logisticsProgress: 'lp_loading' }, '标记发车'],
    ['in transit', { logisticsProgress: 'lp_in_transit' }, '标记送达'],
    ['delivered', { logisticsProgress: 'lp_delivered' }, undefined],
    ['inquiry', { logisticsProgress: '' }, undefined],
    ['deal ready', { logisticsProgress: 'lp_loading', canSubmitDeal: true }, undefined],
    ['driver still to assign', { logisticsProgress: 'lp_loading', nextLogisticsAction: 'assign_driver' }, undefined],
  ])('advance label when %s', (_name, raw, label) => {
    expect(advanceLabel(order(raw))).toBe(label);
  });

  it.each<[string, boolean]>([
    ['order_completed', true],
    ['order_cancelled', true],
    ['order_invalid_source', true],
    ['order_timeout_reassigned', true],
    ['order_following', false],
    ['order_something_new', false],
  ])('%s ended: %s', (status, ended) => {
    expect(isEnded(order({ status }))).toBe(ended);
  });

  it.each<[Record<string, unknown>, string]>([
    [{ contactName: '李先生', shipperName: '寿光菜商' }, '李先生'],
    [{ shipperName: '寿光菜商' }, '寿光菜商'],
    [{}, '货主'],
  ])('contact name of %j is %s', (raw, name) => {
    expect(contactDisplayName(order(raw))).toBe(name);
  });
});
