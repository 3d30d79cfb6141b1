// What was earned on the shipper's past deals, as the card shows it: the
// headline, the advice under it, the histogram of the samples and the
// employee's own deals.

import type { OwnDeal, ShipperHistory } from '../model';
import { shortMoney } from './pricing';

/** The range (from the backend's own minimum and maximum) and the number of deals. */
export function profitHeadline(history: ShipperHistory): string {
  const { earnedMin, earnedMax, dealCount } = history;
  if (earnedMin === earnedMax) return `${shortMoney(earnedMin)} · ${dealCount} 单`;
  return `${shortMoney(earnedMin)} – ${shortMoney(earnedMax)} · ${dealCount} 单，平均 ${shortMoney(history.earnedAvg)}`;
}

export function profitNote(history: ShipperHistory): string {
  return history.dealCount === 1 ? '报价溢价就参照这一单，别一下报太高。' : '这是他接受过的溢价。报价按这个区间来。';
}

export interface ProfitBin {
  label: string;
  count: number;
}

/**
 * The samples in two to five equal bins between their own minimum and
 * maximum (the backend's `earnedMin` may lie outside them); one bin when all
 * are equal, none without samples.
 */
export function profitBins(samples: readonly number[]): ProfitBin[] {
  if (samples.length === 0) return [];
  // A loop rather than spreading: a long list would overflow the call stack.
  let min = samples[0] ?? 0;
  let max = min;
  for (const sample of samples) {
    if (sample < min) min = sample;
    if (sample > max) max = sample;
  }
  if (min === max) return [{ label: shortMoney(min), count: samples.length }];

  const binCount = Math.min(5, Math.max(2, samples.length));
  const width = (max - min) / binCount;
  const counts = new Array<number>(binCount).fill(0);
  for (const sample of samples) {
    const index = Math.min(binCount - 1, Math.max(0, Math.trunc((sample - min) / width)));
    counts[index] = (counts[index] ?? 0) + 1;
  }
  return counts.map((count, i) => {
    const end = i === binCount - 1 ? max : min + width * (i + 1);
    return { label: `${shortMoney(min + width * i)} ${shortMoney(end)}`, count };
  });
}

/** A bin's bar in pixels: proportional to the fullest bin's 48, never below 8 so an empty bin still shows. */
export function binBarHeight(count: number, largest: number): number {
  return largest > 0 ? Math.max(8, (48 * count) / largest) : 8;
}

export function ownDealLine(deal: OwnDeal): string {
  return `${deal.orderNo || '订单'}  ${deal.at}  赚 ${shortMoney(deal.earned)}`;
}
