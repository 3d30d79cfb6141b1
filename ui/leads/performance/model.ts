// The employee's performance as records, read from the backend's untyped
// answer, and the lines the performance page prints from them.

import { asNumber, asObject, asObjectList, asText, formatMoney, shortTime } from '../../frame/helpers';

export interface PerformancePeriod {
  dealCount: number;
  serviceFee: number;
  spread: number;
  followUpCount: number;
}

export interface RecentDeal {
  orderId: number;
  orderNo: string;
  serviceFee: number;
  spread: number;
  shipperName: string;
  /** Backend time text (UTC+8 wall clock). */
  reviewedAt: string;
}

export interface Performance {
  today: PerformancePeriod;
  month: PerformancePeriod;
  pendingAccept: number;
  following: number;
  recentDeals: RecentDeal[];
}

function readPeriod(value: unknown): PerformancePeriod {
  const p = asObject(value);
  return {
    dealCount: asNumber(p?.dealCount),
    serviceFee: asNumber(p?.serviceFee),
    spread: asNumber(p?.spread),
    followUpCount: asNumber(p?.followUpCount),
  };
}

/** A GET /me/performance answer; recent deals without an order id above 0 are dropped. */
export function readPerformance(answer: unknown): Performance {
  const top = asObject(answer);
  const recentDeals: RecentDeal[] = [];
  for (const d of asObjectList(top?.recentDeals)) {
    const orderId = asNumber(d.orderId);
    if (!(orderId > 0)) continue;
    recentDeals.push({
      orderId,
      orderNo: asText(d.orderNo),
      serviceFee: asNumber(d.serviceFee),
      spread: asNumber(d.spread),
      shipperName: asText(d.shipperName),
      reviewedAt: asText(d.reviewedAt),
    });
  }
  return {
    today: readPeriod(top?.today),
    month: readPeriod(top?.month),
    pendingAccept: asNumber(top?.pendingAccept),
    following: asNumber(top?.following),
    recentDeals,
  };
}

/** "待接 3 · 跟单中 5 · 今日跟进 12", each figure "—" until loaded. */
export function workloadLine(perf: Performance | undefined): string {
  const shown = (n: number | undefined) => (n === undefined ? '—' : String(n));
  const followUps = shown(perf?.today.followUpCount);
  return `待接 ${shown(perf?.pendingAccept)} · 跟单中 ${shown(perf?.following)} · 今日跟进 ${followUps}`;
}

/** A recent deal's title: its order number, else "#" and the order id. */
export function dealTitle(deal: RecentDeal): string {
  return deal.orderNo || `#${deal.orderId}`;
}

/** The line under a recent deal: shipper, spread and when it was reviewed. */
export function dealMeta(deal: RecentDeal): string {
  return `${deal.shipperName} · 差价 ${formatMoney(deal.spread)} · ${shortTime(deal.reviewedAt)}`;
}
