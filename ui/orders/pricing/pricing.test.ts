import { describe, expect, it } from 'vitest';
import { normalizeOrder, type Order } from '../model';
import { freightEstimate, lengthClass, shortMoney, statusGuidance, truckNote } from './pricing';

// Pure functions of the order: no clock, no zone. Orders go through the real
// normaliser, so the fields are what the card is given.

function order(fields: Record<string, unknown>): Order {
  return normalizeOrder({ id: 1, status: 'order_following', ...fields })!;
}

const H96_300 = '手写口径：9.6 米在 300 公里以内，大约 2100 到 2300 元才值得看。';
const H96_120 = '手写口径：9.6 米跑 100 公里，要到 1000 元左右才值得抢。';
const H68_300 = '手写口径：6.8 米在 300 公里以内，大约 1500 元才值得看。';
const H68_120 = '手写口径：6.8 米跑 100 公里，运费要到 700 元左右才值得看。';
const HEAVY = '这单接近 18 吨。找四轴 9.6，公里价按 6 到 7 元，不要拿两轴或三轴去顶。';
const GUIZHOU = '卸货在贵州。这条线通常比华东几省贵，把空驶算进去再接。';
const GD96 = '江浙鲁冀皖豫发广东：9.6 米大约按 4.8 元一公里核算。';
const GD68 = '江浙鲁冀皖豫发广东：6.8 米大约按 3.5 元一公里核算。';
const BUSY = '装货或卸货在江浙鲁冀皖豫，或卸在广东的，优先看。车好配。';

describe('short money', () => {
  it.each<[number, string]>([
    [1500, '¥1500'],
    [1234.56, '¥1234.6'],
    [1234.04, '¥1234'],
    [99.96, '¥100'],
    [0.5, '¥0.5'],
    [-0.04, '¥0'],
    [-12.34, '¥-12.3'],
    [1e21, '¥1000000000000000000000'],
  ])('%s gives %s', (amount, text) => {
    expect(shortMoney(amount)).toBe(text);
  });
});

describe('length classes (bounds inclusive, gaps between)', () => {
  it.each<[number, string | undefined]>([
    [3.7, undefined],
    [3.8, '4.2'],
    [4.6, '4.2'],
    [4.7, undefined],
    [5.6, '5.2'],
    [6.2, '6.8'],
    [7.2, '6.8'],
    [7.25, undefined],
    [7.3, '7.7'],
    [9.0, '8.7'],
    [9.05, undefined],
    [9.1, '9.6'],
    [10.2, '9.6'],
    [12.5, '13'],
    [14.2, '13'],
    [16.5, '17.5'],
    [18.5, '17.5'],
    [18.6, undefined],
  ])('%s m', (length, name) => {
    expect(lengthClass(length)?.name).toBe(name);
  });
});

describe('freight estimate', () => {
  const NINE_SIX = { vehicleLength: '9.6米', vehicleType: '高栏', distanceKm: 300, weightTons: 10 };
  const NO_KM = '这单没有里程，先不算总价。';

  it.each<[string, Record<string, unknown>, string]>([
    ['no length anywhere', { vehicleType: '高栏', distanceKm: 300, freightAmount: 900 }, '这单还没有车长，定了车长再估。'],
    ['a length without a class', { vehicleLength: '11米', distanceKm: 300 }, '车长 11.0 米对不上速查表，到知识库搜这个车长。'],
    ['length read from the type', { vehicleType: '6.8米厢车' }, `6.8 米对外参考 3.5–4.0 元/公里。成本底大约 2.7 元/公里。${NO_KM}`],
    ['"9米6" is 9.6, not 9', { vehicleLength: '9米6' }, `9.6 米对外参考 5.0–5.5 元/公里。成本底大约 3.8 元/公里。${NO_KM}`],
    ['"6米8" is 6.8', { vehicleLength: '6米8' }, `6.8 米对外参考 3.5–4.0 元/公里。成本底大约 2.7 元/公里。${NO_KM}`],
    ['class without a floor', { vehicleLength: '5.2' }, `5.2 米对外参考 3.0–4.0 元/公里。${NO_KM}`],
    ['equal rates', { vehicleLength: '4.2米' }, `4.2 米对外参考 3.0 元/公里。成本底大约 2.4 元/公里。${NO_KM}`],
    ['cold 4.2', { vehicleType: '冷藏车', vehicleLength: '4.2' }, `4.2 米冷藏对外参考 3.5 元/公里。成本底大约 2.4 元/公里。${NO_KM}`],
    ['cold 6.8 (from the length)', { vehicleLength: '6.8米冷藏' }, `6.8 米冷藏对外参考 4.0 元/公里。成本底大约 2.7 元/公里。${NO_KM}`],
    ['cold 9.6', { vehicleType: '冷藏', vehicleLength: '9.6米' }, `9.6 米冷藏对外参考 5.0–6.0 元/公里。成本底大约 3.8 元/公里。${NO_KM}`],
    ['cold 13 keeps its rates', { vehicleType: '冷藏', vehicleLength: '13' }, `13 米冷藏对外参考 8.0–10.0 元/公里。成本底大约 6.0 元/公里。${NO_KM}`],
    ['distance 0 counts as none', { vehicleLength: '17.5', distanceKm: 0 }, `17.5 米对外参考 10.0–13.0 元/公里。成本底大约 6.5 元/公里。${NO_KM}`],
    ['with distance and floor', NINE_SIX, '9.6 米 × 300 公里，对外参考 ¥1500–¥1650。 成本底大约 ¥1140。'],
    ['with distance, no floor', { vehicleLength: '7.7', distanceKm: 100 }, '7.7 米 × 100 公里，对外参考 ¥400–¥500。'],
    ['totals rounded, distance truncated', { vehicleLength: '4.2', distanceKm: 100.9 }, '4.2 米 × 100 公里，对外参考 ¥303。 成本底大约 ¥242。'],
    ['cold totals', { vehicleType: '冷藏', vehicleLength: '6.8', distanceKm: 90 }, '6.8 米 × 90 公里，对外参考 ¥360。 成本底大约 ¥243。'],
  ])('summary: %s', (_name, fields, summary) => {
    expect(freightEstimate(order(fields)).summary).toBe(summary);
  });

  it.each<[string, Record<string, unknown>, string | undefined]>([
    ['below the floor', { ...NINE_SIX, freightAmount: 1139 }, '本单运费 ¥1139 低于成本底，先别答应。'],
    ['at the floor', { ...NINE_SIX, freightAmount: 1140 }, '本单运费 ¥1140 在成本底和对外参考之间。'],
    ['just under the reference', { ...NINE_SIX, freightAmount: 1499 }, '本单运费 ¥1499 在成本底和对外参考之间。'],
    ['at the reference', { ...NINE_SIX, freightAmount: 1500 }, '本单运费 ¥1500 不低于对外参考。'],
    ['freight shown truncated', { ...NINE_SIX, freightAmount: 1200.9 }, '本单运费 ¥1200 在成本底和对外参考之间。'],
    // 2.7 × 90 is exactly 243: half a yuan under it is not below the floor.
    ['6.8 × 90 km at 242.5', { vehicleLength: '6.8', distanceKm: 90, freightAmount: 242.5 }, '本单运费 ¥242 在成本底和对外参考之间。'],
    ['6.8 × 90 km at 242.4', { vehicleLength: '6.8', distanceKm: 90, freightAmount: 242.4 }, '本单运费 ¥242 低于成本底，先别答应。'],
    ['no freight', { ...NINE_SIX, freightAmount: 0 }, undefined],
    ['no floor', { vehicleLength: '5.2', distanceKm: 300, freightAmount: 100 }, undefined],
    ['no distance', { ...NINE_SIX, distanceKm: undefined, freightAmount: 100 }, undefined],
  ])('comparison: %s', (_name, fields, comparison) => {
    expect(freightEstimate(order(fields)).comparison).toBe(comparison);
  });

  const route = (length: string, origin: string, dest: string, extra: Record<string, unknown> = {}) => ({
    vehicleLength: length,
    distanceKm: 500,
    origin,
    dest,
    ...extra,
  });

  it.each<[string, Record<string, unknown>, string | undefined]>([
    ['9.6 up to 120 km', { vehicleLength: '9.6', distanceKm: 120 }, H96_120],
    ['9.6 just past 120 km', { vehicleLength: '9.6', distanceKm: 120.5 }, H96_300],
    ['9.6 at 320 km', { vehicleLength: '9.6', distanceKm: 320 }, H96_300],
    ['9.6 past 320 km', { vehicleLength: '9.6', distanceKm: 320.5 }, undefined],
    ['6.8 up to 120 km', { vehicleLength: '6.8', distanceKm: 120 }, H68_120],
    ['6.8 just past 120 km', { vehicleLength: '6.8', distanceKm: 120.5 }, H68_300],
    ['6.8 past 320 km', { vehicleLength: '6.8', distanceKm: 320.5 }, undefined],
    ['13 m has no distance hint', { vehicleLength: '13', distanceKm: 100 }, undefined],
    ['15.9 t keeps the distance hint', { vehicleLength: '9.6', distanceKm: 300, weightTons: 15.9 }, H96_300],
    ['16 t takes the heavy-load hint', { vehicleLength: '9.6', distanceKm: 300, weightTons: 16 }, HEAVY],
    ['heavy load without distance', { vehicleLength: '9.6', weightTons: 18 }, HEAVY],
    ['heavy only for 9.6', { vehicleLength: '13', weightTons: 30 }, undefined],
    ['贵州 first', route('9.6', '江苏苏州', '贵州贵阳'), GUIZHOU],
    ['贵州 in the unloading address', route('13', '北京', '西南', { destAddress: '贵州遵义某园区' }), GUIZHOU],
    ['江苏 → 广东, 9.6', route('9.6', '江苏苏州', '广东东莞'), GD96],
    ['山东 (address) → 广东, 6.8', route('6.8', '临沂', '广州', { originAddress: '山东临沂', destAddress: '广东广州' }), GD68],
    ['13 m 江苏 → 广东 goes to the general line', route('13', '江苏南京', '广东深圳'), BUSY],
    ['unloading in a busy province', route('13', '北京', '浙江义乌'), BUSY],
    ['北京 → 广东', route('9.6', '北京', '广东佛山'), BUSY],
    ['no hint', route('9.6', '北京', '天津'), undefined],
    ['distance hint before route hint', route('9.6', '江苏苏州', '广东东莞', { distanceKm: 300 }), H96_300],
    ['route hints need a distance', { vehicleLength: '9.6', origin: '江苏', dest: '贵州' }, undefined],
  ])('hint: %s', (_name, fields, hint) => {
    expect(freightEstimate(order(fields)).hint).toBe(hint);
  });
});

describe('truck-type note', () => {
  it.each<[string, string | undefined]>([
    ['冷藏厢', '冷藏车'],
    ['飞翼厢', '飞翼厢'],
    ['小厢货', '小厢货'],
    ['依维柯', '小厢货'],
    ['集装箱', '厢式车'],
    ['厢式', '厢式车'],
    ['尾板冷藏', '尾板车'],
    ['爬梯车', '爬梯车'],
    ['自卸', '自卸车'],
    ['罐车', '罐车'],
    ['仓栅', '高栏车'],
    ['高栏', '高栏车'],
    ['平板', '平板车'],
    ['半挂', undefined],
    ['', undefined],
  ])('%s', (type, name) => {
    expect(truckNote(type)?.name).toBe(name);
  });
});

describe('status guidance: the first row that applies', () => {
  it.each<[string, string, string, string]>([
    ['a status row before its stage', 'order_pending_accept', 'lp_loading', '还没接。'],
    ['correction under review', 'order_invalid_source_pending_review', 'lp_in_transit', '纠错在等审核。'],
    ['deal under review', 'order_deal_pending_review', 'lp_delivered', '成交在等主管审核。'],
    ['completed', 'order_completed', 'lp_delivered', '这单已完成。'],
    ['any cancelled status', 'order_cancel_by_shipper', 'lp_loading', '这单已取消。'],
    ['driver assigned', 'order_following', 'lp_driver_assigned', '车已定。'],
    ['loading', 'order_following', 'lp_loading', '正在装货。'],
    ['in transit', 'order_following', 'lp_in_transit', '已经在路上。'],
    ['delivered', 'order_following', 'lp_delivered', '已送达。'],
    ['matching folds into the inquiry', 'order_following', 'lp_driver_matching', '还在找车。'],
    ['no stage', 'order_following', '', '还在找车。'],
    ['an unknown stage', 'order_following', 'toString', '还在找车。'],
  ])('%s', (_name, status, stage, start) => {
    expect(statusGuidance(order({ status, logisticsProgress: stage }))).toMatch(new RegExp(`^${start}`));
  });
});
