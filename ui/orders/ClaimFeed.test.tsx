import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../frame/testHost';
import { STEP_MS } from '../frame/progressive';
import { ClaimFeed } from './ClaimFeed';

const NOW = Date.UTC(2025, 4, 1, 2, 0, 0);
const SECOND = 1_000;
const MINUTE = 60 * SECOND;

const ROWS = [
  { id: 21, status: 'order_following', statusLabel: '跟单中', origin: '临沂', dest: '上海', contactName: '张总', cargoName: '板材', vehicleLength: '13米' },
  { id: 22, status: 'order_following', statusLabel: '跟单中' },
];

const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

function claimButton(): HTMLButtonElement {
  return screen.getByRole('button', { name: /更新|分钟后|一小时后/ }) as HTMLButtonElement;
}

function banner(): string | null {
  const el = document.querySelector('.banner');
  return el ? `${el.className}:${el.textContent}` : null;
}

function feedHost(replies: Record<string, HostReply>) {
  return installFakeHost({
    'api_call GET /orders': () => ({ items: ROWS }),
    'api_call GET /orders/claim-feed': () => ({ waitMinutes: 0 }),
    ...replies,
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

describe('claim feed', () => {
  it('counts the wait down once a second and opens a clicked row', async () => {
    const host = feedHost({ 'api_call GET /orders/claim-feed': () => ({ waitMinutes: 2 }) });
    const onOpenOrder = vi.fn();
    render(<ClaimFeed onOpenOrder={onOpenOrder} />);
    expect(screen.getByText('加载中…')).toBeTruthy();
    await advance();
    expect(host.apiCalls('/orders')[0]?.args.query).toEqual({ tab: 'following' });
    expect(claimButton().textContent).toBe('2分钟后');
    expect(claimButton().disabled).toBe(true);

    await advance(MINUTE + SECOND);
    expect(claimButton().textContent).toBe('1分钟后');
    await advance(MINUTE - SECOND);
    expect(claimButton().textContent).toBe('更新货源');
    expect(claimButton().disabled).toBe(false);

    const first = screen.getByText('临沂 → 上海').closest('button')!;
    expect(first.textContent).toBe('临沂 → 上海跟单中张总 · 板材 · 13米');
    expect(screen.getByText('出发地 → 目的地').closest('button')!.textContent).toBe('出发地 → 目的地跟单中货主');
    fireEvent.click(first);
    expect(onOpenOrder).toHaveBeenCalledWith(21);
  });

  it.each<[string, unknown, string, string]>([
    ['no wait named: an hour', { message: '', waitMinutes: 0 }, 'banner ok:已领到新货源', '一小时后'],
    ['the named wait', { message: '领到 3 条新货源', waitMinutes: 30 }, 'banner ok:领到 3 条新货源', '30分钟后'],
  ])('claims: %s', async (_name, answer, shown, label) => {
    const claim = deferred<unknown>();
    const host = feedHost({ 'api_call POST /orders/claim-feed': () => claim.promise });
    render(<ClaimFeed onOpenOrder={() => {}} />);
    // Half a second after a tick: the answer's wait counts from the answer, not from the last tick.
    await advance(1500);
    fireEvent.click(claimButton());
    expect(claimButton().textContent).toBe('更新中…');
    expect(claimButton().disabled).toBe(true);

    claim.resolve(answer);
    await advance();
    expect(banner()).toBe(shown);
    expect(claimButton().textContent).toBe(label);
    expect(claimButton().disabled).toBe(true);
    expect(host.apiCalls('/orders/claim-feed').map((c) => c.args.method)).toEqual(['GET', 'POST']);
    expect(host.apiCalls('/orders/claim-feed')[1]?.args.body).toEqual({});
    expect(host.apiCalls('/orders')).toHaveLength(2);
  });

  it('asks for the real wait again after a refused claim', async () => {
    const waits = [0, 7];
    const host = feedHost({
      'api_call GET /orders/claim-feed': () => ({ waitMinutes: waits.shift() }),
      'api_call POST /orders/claim-feed': () => {
        throw '429:请 7 分钟后再领';
      },
    });
    render(<ClaimFeed onOpenOrder={() => {}} />);
    await advance();
    fireEvent.click(claimButton());
    await advance();
    expect(banner()).toBe('banner bad:请 7 分钟后再领');
    expect(claimButton().textContent).toBe('7分钟后');
    expect(host.apiCalls('/orders')).toHaveLength(1);
  });

  it('ignores a failed wait query and shows the empty and failed list texts', async () => {
    let fail = false;
    const host = feedHost({
      'api_call GET /orders': () => {
        if (fail) throw '500:';
        return { items: [] };
      },
      'api_call GET /orders/claim-feed': () => {
        throw '500:服务器忙';
      },
    });
    render(<ClaimFeed onOpenOrder={() => {}} onBack={() => {}} />);
    await advance();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('实时货源');
    expect(banner()).toBeNull();
    expect(claimButton().textContent).toBe('更新货源');
    expect(screen.getByText('还没有货源，点右上角更新货源领取')).toBeTruthy();

    fail = true;
    fireEvent.click(screen.getByRole('button', { name: '已完结' }));
    await advance();
    expect(host.apiCalls('/orders').map((c) => c.args.query)).toEqual([{ tab: 'following' }, { tab: 'done' }]);
    expect(banner()).toBe('banner bad:加载失败');
  });

  it('keeps the latest tab when an earlier list answer comes late', async () => {
    const answers: Record<string, ReturnType<typeof deferred<unknown>>> = {
      following: deferred(),
      locked: deferred(),
    };
    feedHost({
      'api_call GET /orders': (args) => answers[String((args.query as Record<string, string>).tab)]!.promise,
    });
    render(<ClaimFeed onOpenOrder={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: '锁单中' }));
    answers.locked!.resolve({ items: [ROWS[1]] });
    await advance();
    answers.following!.resolve({ items: ROWS });
    await advance();
    expect(screen.queryByText('临沂 → 上海')).toBeNull();
    expect(screen.getByText('出发地 → 目的地')).toBeTruthy();
  });

  it('keeps the rows drawn and their nodes when a claim reloads the same tab; another tab starts from the first rows', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({ id: 100 + i, status: 'order_following', origin: `起点${i}` }));
    let list = many;
    feedHost({
      'api_call GET /orders': () => ({ items: list }),
      'api_call POST /orders/claim-feed': () => ({ waitMinutes: 30 }),
    });
    render(<ClaimFeed onOpenOrder={() => {}} />);
    await advance();
    await advance(STEP_MS);
    const rows = () => document.querySelectorAll('.feed-rows > button');
    expect(rows()).toHaveLength(60);
    const farDown = screen.getByText('起点50 → 目的地').closest('button');

    // The claim brings a new load on top.
    list = [{ id: 99, status: 'order_following', origin: '新货' }, ...many];
    fireEvent.click(claimButton());
    await advance();
    expect(rows()).toHaveLength(61);
    expect(screen.getByText('起点50 → 目的地').closest('button')).toBe(farDown);

    fireEvent.click(screen.getByRole('button', { name: '锁单中' }));
    await advance();
    expect(rows()).toHaveLength(24);
  });
});
