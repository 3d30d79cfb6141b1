import { describe, expect, it } from 'vitest';
import { dealMeta, dealTitle, readPerformance, workloadLine } from './model';

// No clock: reviewedAt is printed as the backend's UTC+8 text, so every row
// holds under both machine zones.

const DEAL = {
  orderId: 31,
  orderNo: 'LC-31',
  serviceFee: 800,
  spread: 1250.5,
  shipperName: '昆山鑫隆',
  reviewedAt: '2025-06-02 14:05:09',
};

describe('performance', () => {
  it('puts missing periods and counts on zero and drops deals without an order', () => {
    const perf = readPerformance({
      today: { dealCount: '2', serviceFee: 1600 },
      month: 'x',
      recentDeals: [DEAL, { ...DEAL, orderId: 0 }, { orderNo: 'LC-9' }, { orderId: '12' }],
    });
    expect(perf.today).toEqual({ dealCount: 2, serviceFee: 1600, spread: 0, followUpCount: 0 });
    expect(perf.month).toEqual({ dealCount: 0, serviceFee: 0, spread: 0, followUpCount: 0 });
    expect([perf.pendingAccept, perf.following]).toEqual([0, 0]);
    expect(perf.recentDeals.map((d) => d.orderId)).toEqual([31, 12]);
    expect(readPerformance(null).recentDeals).toEqual([]);
  });

  it.each<[string, object, string, string]>([
    ['with an order number', DEAL, 'LC-31', '昆山鑫隆 · 差价 ¥1,250.5 · 2025-06-02 14:05'],
    ['without one', { orderId: 12 }, '#12', ' · 差价 ¥0 · '],
  ])('a recent deal %s', (_name, raw, title, meta) => {
    const [deal] = readPerformance({ recentDeals: [raw] }).recentDeals;
    expect([dealTitle(deal!), dealMeta(deal!)]).toEqual([title, meta]);
  });

  it('shows the workload as "—" until loaded', () => {
    expect(workloadLine(undefined)).toBe('待接 — · 跟单中 — · 今日跟进 —');
    expect(workloadLine(readPerformance({ pendingAccept: 3, following: 5, today: { followUpCount: 12 } }))).toBe(
      '待接 3 · 跟单中 5 · 今日跟进 12',
    );
  });
});
