import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, hostError, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { PerformanceView } from './PerformanceView';

// The page reads no clock; times are the backend's UTC+8 texts, cut to the
// minute, so every case holds under both machine zones.

const PERF = 'api_call GET /me/performance';

const ANSWER = {
  today: { dealCount: 2, serviceFee: 1600, spread: 900, followUpCount: 12 },
  month: { dealCount: 15, serviceFee: 12345.678 },
  pendingAccept: 3,
  following: 5,
  recentDeals: [
    {
      orderId: 31,
      orderNo: 'LC-31',
      serviceFee: 800,
      spread: 450,
      shipperName: '昆山鑫隆包装材料有限公司',
      reviewedAt: '2025-06-02T14:05:09',
    },
    {
      orderId: 32,
      serviceFee: 0,
      spread: 0,
      shipperName: '<img src=x onerror="alert(1)">',
      reviewedAt: '2025-06-01 09:00:00',
    },
  ],
};

function mount(reply: HostReply, withManualDeal = true) {
  installFakeHost({ [PERF]: reply });
  const onOpenOrder = vi.fn();
  const onManualDeal = vi.fn();
  render(
    <PerformanceView
      onBack={() => {}}
      onOpenOrder={onOpenOrder}
      onManualDeal={withManualDeal ? onManualDeal : undefined}
    />,
  );
  return { onOpenOrder, onManualDeal };
}

const tiles = () => Array.from(document.querySelectorAll('.stat')).map((t) => t.textContent);
const workload = () => document.querySelector('.stage-body > .meta')?.textContent;
const banner = () => document.querySelector('.banner.bad')?.textContent ?? null;
const EMPTY_TILES = ['今日成交—', '今日服务费—', '本月成交—', '本月服务费—'];

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 1 } }));
});

afterEach(() => {
  removeFakeHost();
});

describe('performance page', () => {
  it('shows "—" until loaded, then the figures and the recent deals leading to their orders', async () => {
    const answer = deferred();
    const { onOpenOrder, onManualDeal } = mount(() => answer.promise);
    expect(tiles()).toEqual(EMPTY_TILES);
    expect(workload()).toBe('待接 — · 跟单中 — · 今日跟进 —');

    await act(async () => answer.resolve(ANSWER));
    expect(tiles()).toEqual(['今日成交2', '今日服务费¥1,600', '本月成交15', '本月服务费¥12,345.68']);
    expect(workload()).toBe('待接 3 · 跟单中 5 · 今日跟进 12');
    const rows = Array.from(document.querySelectorAll<HTMLButtonElement>('.perf-deal'));
    expect(rows.map((r) => Array.from(r.children).map((line) => line.textContent))).toEqual([
      ['LC-31¥800', '昆山鑫隆包装材料有限公司 · 差价 ¥450 · 2025-06-02 14:05'],
      ['#32¥0', '<img src=x onerror="alert(1)"> · 差价 ¥0 · 2025-06-01 09:00'],
    ]);
    expect(document.querySelector('img')).toBeNull();
    fireEvent.click(rows[1]!);
    expect(onOpenOrder).toHaveBeenCalledWith(32);
    fireEvent.click(screen.getByRole('button', { name: '录业绩' }));
    expect(onManualDeal).toHaveBeenCalledTimes(1);
  });

  it('shows zeros, not "—", for periods the answer leaves out', async () => {
    mount(() => ({}));
    await waitFor(() => expect(tiles()).toEqual(['今日成交0', '今日服务费¥0', '本月成交0', '本月服务费¥0']));
  });

  it('offers "录业绩" only when given the manual deal form', async () => {
    mount(() => ANSWER, false);
    await waitFor(() => expect(workload()).toBe('待接 3 · 跟单中 5 · 今日跟进 12'));
    expect(screen.queryByRole('button', { name: '录业绩' })).toBeNull();
  });

  it.each<[string, HostReply, string]>([
    ['the message', hostError('500:服务繁忙'), '服务繁忙'],
    ['its own text without one', hostError('500:'), '加载失败'],
  ])('a failed load shows %s and keeps "—"', async (_name, reply, text) => {
    mount(reply);
    await waitFor(() => expect(banner()).toBe(text));
    expect(tiles()).toEqual(EMPTY_TILES);
    expect(workload()).toBe('待接 — · 跟单中 — · 今日跟进 —');
  });
});
