// Rule-of-thumb pricing for one order: the truck-length class and its rates,
// the freight estimate with its comparison and hint, the truck-type note and
// what to do at the order's status. Pure: the card computes everything from
// the shown order with the fixed tables below; nothing is fetched.

import { orderStage, type Order } from '../model';
import { readLength } from '../parser';

// Whole and one-decimal amounts without digit grouping and never in exponent
// notation, whatever size a backend value has.
const PLAIN = new Intl.NumberFormat('en-US', { useGrouping: false, maximumFractionDigits: 1 });
const ONE_DECIMAL = new Intl.NumberFormat('en-US', {
  useGrouping: false,
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

/** Rounds half away from zero to one decimal, so negative profits round like positive ones. */
export function roundTenth(value: number): number {
  const rounded = (Math.sign(value) * Math.round(Math.abs(value) * 10)) / 10;
  return rounded === 0 ? 0 : rounded;
}

/** The number rounded to one decimal, written without a trailing ".0". */
export function plainNumber(value: number): string {
  return PLAIN.format(roundTenth(value));
}

/** The card's money: "¥" and the amount rounded to one decimal, a whole result without decimals. */
export function shortMoney(value: number): string {
  return `¥${plainNumber(value)}`;
}

// ------------------------------------------------------------ length classes

/**
 * A truck-length class. Rates are kept in tenths of a yuan per kilometre:
 * every rate has one decimal at most, so totals computed in tenths stay exact
 * (2.7 × 90 in floating point lands a hair above 243).
 */
export interface LengthClass {
  name: string;
  min: number;
  max: number;
  floorTenths: number | undefined;
  lowTenths: number;
  highTenths: number;
}

export const LENGTH_CLASSES: readonly LengthClass[] = [
  { name: '4.2', min: 3.8, max: 4.6, floorTenths: 24, lowTenths: 30, highTenths: 30 },
  { name: '5.2', min: 4.8, max: 5.6, floorTenths: undefined, lowTenths: 30, highTenths: 40 },
  { name: '6.8', min: 6.2, max: 7.2, floorTenths: 27, lowTenths: 35, highTenths: 40 },
  { name: '7.7', min: 7.3, max: 8.2, floorTenths: undefined, lowTenths: 40, highTenths: 50 },
  { name: '8.7', min: 8.3, max: 9.0, floorTenths: undefined, lowTenths: 40, highTenths: 50 },
  { name: '9.6', min: 9.1, max: 10.2, floorTenths: 38, lowTenths: 50, highTenths: 55 },
  { name: '13', min: 12.5, max: 14.2, floorTenths: 60, lowTenths: 80, highTenths: 100 },
  { name: '17.5', min: 16.5, max: 18.5, floorTenths: 65, lowTenths: 100, highTenths: 130 },
];

/** Refrigerated trucks cost more per kilometre in these classes: [low, high] in tenths. */
export const COLD_RATES: Readonly<Record<string, readonly [number, number]>> = {
  '4.2': [35, 35],
  '6.8': [40, 40],
  '9.6': [50, 60],
};

/** The class whose range (bounds included) holds the length; undefined between ranges. */
export function lengthClass(length: number): LengthClass | undefined {
  return LENGTH_CLASSES.find((c) => length >= c.min && length <= c.max);
}

/** The truck length the order asks for: read from its length field, else from its type. */
export function orderLength(order: Order): number | undefined {
  return readLength(order.vehicleLength) ?? readLength(order.vehicleType);
}

export function isCold(order: Order): boolean {
  return (order.vehicleType + order.vehicleLength).includes('冷');
}

/** A rate in tenths written with one decimal ("3.0", "5.5"). */
function tenthsText(tenths: number): string {
  return `${Math.trunc(tenths / 10)}.${tenths % 10}`;
}

// ----------------------------------------------------------------- estimate

export interface FreightEstimate {
  summary: string;
  /** How the order's freight compares with the floor and the reference. */
  comparison?: string;
  /** The one local hint that applies first. */
  hint?: string;
}

/**
 * A 9.6 load of this many tons or more needs a four-axle truck, which is
 * quoted above its class: rates in tenths of a yuan per kilometre.
 */
export const FOUR_AXLE_96 = { fromTons: 16, lowTenths: 60, highTenths: 70 } as const;

const HEAVY_HINT = `这单接近 18 吨。找四轴 9.6，公里价按 ${FOUR_AXLE_96.lowTenths / 10} 到 ${
  FOUR_AXLE_96.highTenths / 10
} 元，不要拿两轴或三轴去顶。`;

const DISTANCE_HINTS: readonly { name: string; upTo: number; text: string }[] = [
  { name: '6.8', upTo: 120, text: '手写口径：6.8 米跑 100 公里，运费要到 700 元左右才值得看。' },
  { name: '6.8', upTo: 320, text: '手写口径：6.8 米在 300 公里以内，大约 1500 元才值得看。' },
  { name: '9.6', upTo: 120, text: '手写口径：9.6 米跑 100 公里，要到 1000 元左右才值得抢。' },
  { name: '9.6', upTo: 320, text: '手写口径：9.6 米在 300 公里以内，大约 2100 到 2300 元才值得看。' },
];

// Lines out of these provinces are easy to find trucks for.
const BUSY_PROVINCES = ['江苏', '浙江', '山东', '河北', '安徽', '河南'];

const GUANGDONG_RATES: Readonly<Record<string, string>> = {
  '9.6': '江浙鲁冀皖豫发广东：9.6 米大约按 4.8 元一公里核算。',
  '6.8': '江浙鲁冀皖豫发广东：6.8 米大约按 3.5 元一公里核算。',
};

function heavyHint(order: Order, cls: LengthClass): string | undefined {
  const weight = order.weightTons;
  return cls.name === '9.6' && weight !== undefined && weight >= FOUR_AXLE_96.fromTons ? HEAVY_HINT : undefined;
}

function distanceHint(cls: LengthClass, km: number): string | undefined {
  return DISTANCE_HINTS.find((h) => h.name === cls.name && km <= h.upTo)?.text;
}

function routeHint(order: Order, cls: LengthClass): string | undefined {
  const unloading = order.dest + order.destAddress;
  const loading = order.origin + order.originAddress;
  const busy = (text: string) => BUSY_PROVINCES.some((p) => text.includes(p));
  if (unloading.includes('贵州')) return '卸货在贵州。这条线通常比华东几省贵，把空驶算进去再接。';
  if (unloading.includes('广东') && busy(loading) && GUANGDONG_RATES[cls.name]) return GUANGDONG_RATES[cls.name];
  if (busy(loading) || busy(unloading) || unloading.includes('广东')) {
    return '装货或卸货在江浙鲁冀皖豫，或卸在广东的，优先看。车好配。';
  }
  return undefined;
}

/** The freight estimate from the truck length and the distance, with the local hints. */
export function freightEstimate(order: Order): FreightEstimate {
  const length = orderLength(order);
  if (length === undefined) return { summary: '这单还没有车长，定了车长再估。' };
  const cls = lengthClass(length);
  if (!cls) return { summary: `车长 ${ONE_DECIMAL.format(length)} 米对不上速查表，到知识库搜这个车长。` };

  const cold = isCold(order);
  const [low, high] = (cold && COLD_RATES[cls.name]) || [cls.lowTenths, cls.highTenths];
  const floor = cls.floorTenths;
  const km = order.distanceKm;

  if (km === undefined || !(km > 0)) {
    const rates = low === high ? tenthsText(low) : `${tenthsText(low)}–${tenthsText(high)}`;
    const floorText = floor === undefined ? '' : `成本底大约 ${tenthsText(floor)} 元/公里。`;
    return {
      summary: `${cls.name} 米${cold ? '冷藏' : ''}对外参考 ${rates} 元/公里。${floorText}这单没有里程，先不算总价。`,
      hint: heavyHint(order, cls),
    };
  }

  const lowTotal = Math.round((low * km) / 10);
  const highTotal = Math.round((high * km) / 10);
  const reference = lowTotal === highTotal ? `¥${lowTotal}` : `¥${lowTotal}–¥${highTotal}`;
  let summary = `${cls.name} 米 × ${plainNumber(Math.trunc(km))} 公里，对外参考 ${reference}。`;
  if (floor !== undefined) summary += ` 成本底大约 ¥${Math.round((floor * km) / 10)}。`;

  let comparison: string | undefined;
  const freight = order.freightAmount;
  if (freight !== undefined && freight > 0 && floor !== undefined) {
    const shown = `本单运费 ¥${plainNumber(Math.trunc(freight))}`;
    // Half a yuan of slack: a freight written to the yuan is not "below" a total that rounds to it.
    if (freight + 0.5 < (floor * km) / 10) comparison = `${shown} 低于成本底，先别答应。`;
    else if (freight + 0.5 < lowTotal) comparison = `${shown} 在成本底和对外参考之间。`;
    else comparison = `${shown} 不低于对外参考。`;
  }

  return {
    summary,
    comparison,
    hint: heavyHint(order, cls) ?? distanceHint(cls, km) ?? routeHint(order, cls),
  };
}

// --------------------------------------------------------------- truck type

export interface TruckNote {
  name: string;
  note: string;
}

// Tested in this order: a refrigerated box truck is a 冷藏车 first, a small box truck a 小厢货.
const TRUCK_NOTES: readonly { words: readonly string[]; name: string; note: string }[] = [
  { words: ['尾板'], name: '尾板车', note: '后面的板能放下来。没有月台就用它，不要用普通厢式去顶。' },
  { words: ['冷'], name: '冷藏车', note: '厢上有制冷机。公里价通常比同车长的高栏贵。' },
  { words: ['爬梯'], name: '爬梯车', note: '后面有梯子，用来拉车辆和工程机械。' },
  { words: ['自卸'], name: '自卸车', note: '车厢能翘起来倒货。煤、矿、沙、石、泥走这种。' },
  { words: ['罐'], name: '罐车', note: '拉液体或粉料。问清上次装的是什么。' },
  { words: ['飞翼'], name: '飞翼厢', note: '两侧能掀开。先问装卸地宽不宽、高不高于得下。' },
  { words: ['依维柯', '小厢'], name: '小厢货', note: '城里短途、吨少方少。不要和宽体 4.2 高栏当成同一辆。' },
  { words: ['厢', '箱'], name: '厢式车', note: '全封闭。怕雨、比较贵、形状规矩的货用它。' },
  { words: ['高栏', '仓栅'], name: '高栏车', note: '两边有栏，栏可以拆。问清立柱和护栏能不能拆。' },
  { words: ['平板'], name: '平板车', note: '板是平的。护栏大约 60 公分，不是高栏。' },
];

/** What the requested truck type is, for the employee who does not know it. */
export function truckNote(vehicleType: string): TruckNote | undefined {
  const row = TRUCK_NOTES.find((r) => r.words.some((w) => vehicleType.includes(w)));
  return row && { name: row.name, note: row.note };
}

// ----------------------------------------------------------------- guidance

const STATUS_GUIDANCE: readonly [string, string][] = [
  ['order_pending_accept', '还没接。先对上货、吨位方数、是不是这种车、什么时候装。对不上就先别接。'],
  ['order_invalid_source_pending_review', '纠错在等审核。车型和运费先不要再跟两边改口。'],
  ['order_deal_pending_review', '成交在等主管审核。确认文案还没让司机回复「同意」的，现在补发。'],
  ['order_completed', '这单已完成。客户电话和地址按规则脱敏，对账以公司记录为准。'],
];

const CANCELLED_GUIDANCE = '这单已取消。司机如果已经出发，空驶和油费要单独说，不要当成还能装。';

// A Map, not an object: the stage key is the backend's text ("toString" included).
const STAGE_GUIDANCE: ReadonlyMap<string, string> = new Map([
  [
    'lp_driver_assigned',
    '车已定。先把司机证件和电话给货主，再把定位给司机。到场车牌要和接单车牌一致，并让师傅带雨布和绑带。',
  ],
  ['lp_loading', '正在装货。核对位置和单上是否一致，是不是一装一卸。现场说超重超宽，不要口头答应。'],
  ['lp_in_transit', '已经在路上。运费谁付、是不是到付，跟两边再说一遍。要押车就先说一天多少钱。'],
  ['lp_delivered', '已送达。把确认文案发给司机，让他回复「同意」或「确认」。业绩要等这单按规则完结才入账。'],
]);

const INQUIRY_GUIDANCE =
  '还在找车。信息没问清，不要让司机出发。问清超不超、几点装、禁不禁行、几装几卸。定金没定，不要把两边私人电话对发。';

/** What to do at the order's status, else at its logistics stage. */
export function statusGuidance(order: Order): string {
  const byStatus = STATUS_GUIDANCE.find(([status]) => status === order.status);
  if (byStatus) return byStatus[1];
  if (order.status.includes('cancel')) return CANCELLED_GUIDANCE;
  return STAGE_GUIDANCE.get(orderStage(order)) ?? INQUIRY_GUIDANCE;
}
