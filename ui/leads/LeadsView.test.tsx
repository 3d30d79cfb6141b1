import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostArgs } from '../frame/bridge';
import type { LeadStart } from '../frame/moduleViews';
import { FIRST_ROWS, STEP_MS } from '../frame/progressive';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../frame/testHost';
import { LeadsView } from './LeadsView';
import { leadMetaLine } from './listing';
import type { Lead } from './model';

// The claim feed, the work score and the feedback panels are stand-ins here:
// these tests are about the list, the detail and what the view does with the
// backend's answers. The stand-in panels log each mount, to show when the
// view builds them afresh.
const mounts = vi.hoisted(() => [] as string[]);

vi.mock('../orders', () => ({
  ClaimFeed: (props: { onOpenOrder: (id: number) => void }) => (
    <button type="button" data-testid="claim-feed" onClick={() => props.onOpenOrder(42)}>
      feed
    </button>
  ),
  WorkScoreBadge: (props: { onOpen: () => void }) => (
    <button type="button" title="工作评分" onClick={props.onOpen}>
      评分
    </button>
  ),
  WorkScoreScreen: (props: { onBack: () => void }) => (
    <div data-testid="work-score">
      <button type="button" onClick={props.onBack}>
        score back
      </button>
    </div>
  ),
}));

vi.mock('./feedback', async () => {
  const { useState } = await vi.importActual<typeof import('react')>('react');
  // A state initialiser runs once per mount.
  const useMountLog = (entry: string) => useState(() => mounts.push(entry));
  return {
    LeadCard: (props: { leadId: number; now: number; onSaved?: () => void }) => {
      useMountLog(`card ${props.leadId}`);
      return (
        <>
          <div data-testid="lead-card">{`card ${props.leadId} ${props.now}`}</div>
          <button type="button" onClick={props.onSaved}>
            card feedback saved
          </button>
        </>
      );
    },
    A1FeedbackPanel: (props: { lead: Lead; onSaved?: () => void }) => {
      useMountLog(`a1 ${props.lead.id}`);
      return (
        <>
          <div data-testid="a1-panel">{`a1 ${props.lead.id}`}</div>
          <button type="button" onClick={props.onSaved}>
            a1 feedback saved
          </button>
        </>
      );
    },
  };
});

// Counted to see which rows are drawn again: every row computes its meta line once per drawing.
vi.mock('./listing', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./listing')>();
  return { ...actual, leadMetaLine: vi.fn(actual.leadMetaLine) };
});

// The clock is fake throughout; answers are flushed by advancing it. The
// reclaim times are China wall-clock texts and the fixed now an epoch time,
// so every test holds under both machine zones.
const NOW = Date.UTC(2026, 3, 30, 23, 30, 0); // 2026-05-01 07:30:00 China time
const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

const ALL_CHANNELS = [
  { key: 'c', label: 'C渠道' },
  { key: 'd' },
  { key: 'a1', label: 'A1货源池' },
  { key: 'a', label: 'A线索池' },
  { key: 'b', label: 'B线索' },
  { key: 'e', label: '大客户线索' },
];
const COUNTS = { open: 3, followed: 5, holding: 2, returning: 4 };

type Query = Record<string, string>;

function lead(id: number, raw: Record<string, unknown> = {}) {
  return { id, contactName: `货主${id}`, ...raw };
}

/** GET /leads answered per query by `list`; everything else scripted per test. */
function leadsHost(list: (query: Query) => unknown, extra: Record<string, HostReply> = {}) {
  return installFakeHost({
    'api_call GET /leads': (args: HostArgs) => list(args.query as Query),
    ...extra,
  });
}

function answer(items: unknown[], channels: unknown[] = ALL_CHANNELS) {
  return { channels, items, counts: COUNTS };
}

function view(start: Partial<LeadStart> = {}, props: { onBack?: () => void; onOpenWorkScore?: () => void } = {}) {
  const onOpenOrder = vi.fn();
  render(<LeadsView start={{ channel: 'a', scope: 'open', ...start }} onOpenOrder={onOpenOrder} {...props} />);
  return { onOpenOrder };
}

function queries(host: ReturnType<typeof installFakeHost>): Query[] {
  return host.apiCalls('/leads').map((c) => c.args.query as Query);
}

/** The names of the rows shown, "(active)" after the selected one. */
function rows(): string[] {
  return Array.from(document.querySelectorAll('.lead-row')).map((row) => {
    const name = row.querySelector('.card-title')?.textContent ?? '';
    return row.classList.contains('active') ? `${name} (active)` : name;
  });
}

function detailTitle(): string | null {
  return document.querySelector('.lead-detail .detail-title')?.textContent ?? null;
}

function banners(): string[] {
  return Array.from(document.querySelectorAll('.banner')).map((b) => `${b.className}:${b.textContent}`);
}

function empty(): string | null {
  return document.querySelector('.split .empty')?.textContent ?? null;
}

function button(name: string): HTMLButtonElement {
  return screen.getByRole('button', { name }) as HTMLButtonElement;
}

function pressed(name: string): boolean {
  return button(name).getAttribute('aria-pressed') === 'true';
}

function phoneField(): HTMLInputElement {
  return screen.getByPlaceholderText('手机号') as HTMLInputElement;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  mounts.length = 0;
  vi.mocked(leadMetaLine).mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

describe('loading the list', () => {
  it('opens at the start, selects the focused lead and returns to it after each load', async () => {
    const host = leadsHost(
      () => answer([lead(11, { result: 'booked' }), lead(12, { result: 'booked' }), lead(13, { result: 'idle' })]),
      { 'api_call POST /leads/11/claim': () => ({}) },
    );
    view({ channel: 'a', scope: 'followed', focusId: 12 });
    expect(empty()).toBe('加载中…');
    await advance();

    expect(queries(host)).toEqual([{ channel: 'a', scope: 'followed' }]);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('货主线索');
    expect(pressed('货主线索')).toBe(true);
    expect(pressed('客户开拓')).toBe(false);
    expect(['A线索池', 'B线索', '大客户线索'].map(pressed)).toEqual([true, false, false]);
    expect(pressed('已反馈 5')).toBe(true);
    expect(pressed('约定发货 2')).toBe(true);
    expect(rows()).toEqual(['货主11', '货主12 (active)']);
    expect(detailTitle()).toBe('货主12');

    fireEvent.click(screen.getByText('货主11'));
    expect(rows()).toEqual(['货主11 (active)', '货主12']);
    expect(detailTitle()).toBe('货主11');

    // Another load of the list (a scope change and back) selects the focused lead again.
    fireEvent.click(button('这阵不发 1'));
    expect(rows()).toEqual(['货主13']);
    fireEvent.click(button('待跟进 3'));
    await advance();
    fireEvent.click(button('已反馈 5'));
    expect(detailTitle()).toBe('货主12');
    // The result filter stayed through the scope changes.
    expect(pressed('这阵不发 1')).toBe(true);
  });

  it('a reload after a feedback keeps the lead the employee picked, not the one the view was opened at', async () => {
    const host = leadsHost(() => answer([lead(11, { result: 'booked' }), lead(12, { result: 'booked' })]));
    view({ channel: 'a', scope: 'followed', focusId: 12 });
    await advance();
    fireEvent.click(screen.getByText('货主11'));
    fireEvent.click(button('card feedback saved'));
    await advance();
    expect(queries(host)).toHaveLength(2);
    expect(rows()).toEqual(['货主11 (active)', '货主12']);
    expect(detailTitle()).toBe('货主11');
  });

  it('keeps a lead picked in another channel when a reload does not hold the focused lead', async () => {
    leadsHost(
      (q) =>
        q.channel === 'a1'
          ? answer([lead(21, { channel: 'a1', canClaim: true }), lead(22, { channel: 'a1', canClaim: true })])
          : answer([lead(12, { result: 'booked' })]),
      { 'api_call POST /leads/21/claim': () => ({}) },
    );
    view({ channel: 'a', scope: 'followed', focusId: 12 });
    await advance();
    expect(detailTitle()).toBe('货主12');

    fireEvent.click(button('客户开拓'));
    fireEvent.click(button('A1货源池'));
    await advance();
    fireEvent.click(screen.getByText('货主21'));
    fireEvent.click(button('认领'));
    await advance();
    // The claim reloads the list; the lead just claimed stays open.
    expect(detailTitle()).toBe('货主21');
  });

  it('drops a list answer that a later load overtook, and its failure too', async () => {
    const answers: Record<string, ReturnType<typeof deferred<unknown>>> = {
      a: deferred(),
      b: deferred(),
      e: deferred(),
    };
    leadsHost((q) => answers[q.channel!]!.promise);
    view({ channel: 'a', scope: 'open' });
    fireEvent.click(button('B线索'));
    fireEvent.click(button('大客户线索'));
    answers.e!.resolve(answer([lead(3)]));
    await advance();
    answers.a!.resolve(answer([lead(1)]));
    answers.b!.reject('500:B 线索出错了');
    await advance();
    expect(rows()).toEqual(['货主3']);
    expect(pressed('大客户线索')).toBe(true);
    expect(banners()).toEqual([]);
  });

  it('shows a seen list at once from the cache and then refreshes it', async () => {
    const pending: Record<string, ReturnType<typeof deferred<unknown>>[]> = { a: [], b: [] };
    const host = leadsHost((q) => {
      const d = deferred<unknown>();
      pending[q.channel!]!.push(d);
      return d.promise;
    });
    view({ channel: 'a', scope: 'open' });
    pending.a![0]!.resolve(answer([lead(1), lead(2)]));
    await advance();
    expect(rows()).toEqual(['货主1', '货主2']);

    // A list not seen yet: emptied while it loads.
    fireEvent.click(button('B线索'));
    expect(rows()).toEqual([]);
    expect(empty()).toBe('加载中…');
    pending.b![0]!.resolve(answer([lead(5)]));
    await advance();
    expect(rows()).toEqual(['货主5']);

    // Back to a seen list: its last answer at once, without the loading state.
    fireEvent.click(button('A线索池'));
    expect(rows()).toEqual(['货主1', '货主2']);
    expect(queries(host)).toHaveLength(3);
    pending.a![1]!.resolve(answer([lead(2), lead(4)]));
    await advance();
    expect(rows()).toEqual(['货主2', '货主4']);
  });

  it('shows a failed load in a bad banner and clears it when the next load starts', async () => {
    let fail: string | null = '503:服务器忙';
    leadsHost(() => {
      if (fail !== null) throw fail;
      return answer([lead(1)]);
    });
    view({ channel: 'a', scope: 'open' });
    await advance();
    expect(banners()).toEqual(['banner bad:服务器忙']);
    expect(empty()).toBe('这个渠道暂时没有线索');

    fail = '500:';
    fireEvent.click(button('已反馈 0'));
    expect(banners()).toEqual([]);
    await advance();
    expect(banners()).toEqual(['banner bad:线索加载失败']);

    fail = null;
    fireEvent.click(button('待跟进 0'));
    await advance();
    expect(banners()).toEqual([]);
    expect(rows()).toEqual(['货主1']);
  });

  it('moves to the live feed when the channel list lacks the current channel', async () => {
    leadsHost(() => answer([lead(1)], [{ key: 'a', label: 'A线索池' }]));
    const { onOpenOrder } = view({ channel: 'e', scope: 'open' });
    await advance();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('客户开拓');
    expect(pressed('实时货源')).toBe(true);
    // Channels the list does not name keep their default labels.
    expect(['C线索', 'D线索', 'A1货源'].map(pressed)).toEqual([false, false, false]);
    expect(document.querySelector('.split')).toBeNull();
    fireEvent.click(screen.getByTestId('claim-feed'));
    expect(onOpenOrder).toHaveBeenCalledWith(42);
  });

  it('switches groups: each group button keeps a channel of its own group and calls nothing for live', async () => {
    const host = leadsHost(() => answer([lead(1)]));
    view({ channel: 'live' });
    await advance();
    expect(queries(host)).toEqual([]);
    expect(screen.getByTestId('claim-feed')).toBeTruthy();

    fireEvent.click(button('货主线索'));
    await advance();
    expect(pressed('A线索池')).toBe(true);
    fireEvent.click(button('客户开拓'));
    expect(pressed('实时货源')).toBe(true);
    fireEvent.click(button('C渠道'));
    await advance();
    fireEvent.click(button('客户开拓'));
    expect(pressed('C渠道')).toBe(true);
    expect(queries(host)).toEqual([
      { channel: 'a', scope: 'open' },
      { channel: 'c', scope: 'open' },
    ]);
  });
});

describe('the silent retry', () => {
  it('loads an empty open list once more after 1600 ms, keeping the list shown meanwhile', async () => {
    const retried = deferred<unknown>();
    const lists = [answer([]), retried.promise, answer([])];
    const host = leadsHost(() => lists.shift());
    view({ channel: 'a', scope: 'open' });
    await advance();
    expect(empty()).toBe('这个渠道暂时没有线索');
    await advance(1599);
    expect(queries(host)).toHaveLength(1);
    await advance(1);
    expect(queries(host)).toEqual([
      { channel: 'a', scope: 'open' },
      { channel: 'a', scope: 'open' },
    ]);
    expect(empty()).toBe('这个渠道暂时没有线索');
    retried.resolve(answer([lead(7)]));
    await advance();
    expect(rows()).toEqual(['货主7']);
  });

  it.each<[string, () => unknown]>([
    ['comes back empty', () => answer([])],
    [
      'fails',
      () => {
        throw '500:忙';
      },
    ],
  ])('keeps quiet and never retries itself when it %s', async (_name, retry) => {
    const replies = [() => answer([]), retry];
    const host = leadsHost(() => replies.shift()!());
    view({ channel: 'b', scope: 'open' });
    await advance(1600);
    expect(queries(host)).toHaveLength(2);
    expect(empty()).toBe('这个渠道暂时没有线索');
    expect(banners()).toEqual([]);
    await advance(5000);
    expect(queries(host)).toHaveLength(2);
  });

  it('does not run once another load has started', async () => {
    const host = leadsHost(() => answer([]));
    view({ channel: 'a', scope: 'open' });
    await advance(1000);
    fireEvent.click(button('已反馈 5'));
    await advance(5000);
    expect(queries(host)).toEqual([
      { channel: 'a', scope: 'open' },
      { channel: 'a', scope: 'followed' },
    ]);
  });

  it.each<[string, Partial<LeadStart>, boolean]>([
    ['followed leads', { channel: 'a', scope: 'followed' }, false],
    ['the pool channel', { channel: 'a1', scope: 'open' }, false],
  ])('is not for %s', async (_name, start) => {
    const host = leadsHost(() => answer([]));
    view(start);
    await advance(5000);
    expect(queries(host)).toHaveLength(1);
  });

  it('is not for a phone search', async () => {
    const host = leadsHost(() => answer([]));
    view({ channel: 'a', scope: 'open' });
    await advance(1600);
    fireEvent.change(phoneField(), { target: { value: '13800138000' } });
    fireEvent.click(button('搜索'));
    await advance(5000);
    expect(queries(host).at(-1)).toEqual({ channel: 'a', scope: 'open', phone: '13800138000' });
    expect(queries(host)).toHaveLength(3);
  });
});

describe('scopes', () => {
  it('goes to the reclaim scopes through "即将回收" and its own row', async () => {
    const host = leadsHost((q) =>
      answer(q.scope === 'returning' ? [lead(1, { result: 'has_cargo' }), lead(2, { result: 'booked' })] : []),
    );
    view({ channel: 'b', scope: 'followed' });
    await advance();
    expect(empty()).toBe('还没有已反馈的货主');
    expect(screen.queryByRole('button', { name: '未反馈 2' })).toBeNull();

    fireEvent.click(button('即将回收 6'));
    await advance();
    expect(pressed('即将回收 6')).toBe(true);
    expect(pressed('未反馈 2')).toBe(true);
    expect(screen.queryByRole('button', { name: '约定发货 0' })).toBeNull();
    expect(empty()).toBe('没有即将收回的未反馈货主');

    fireEvent.click(button('已反馈 4'));
    await advance();
    // Pressing "即将回收" again stays in the scope it is in.
    fireEvent.click(button('即将回收 6'));
    expect(pressed('已反馈 4')).toBe(true);
    expect(rows()).toEqual(['货主2']);
    fireEvent.click(button('这票有货 1'));
    expect(rows()).toEqual(['货主1']);
    fireEvent.click(button('信息部 0'));
    expect(empty()).toBe('这一类还没有');
    expect(queries(host).map((q) => q.scope)).toEqual(['followed', 'holding', 'returning']);
  });
});

describe('phone search', () => {
  it('keeps digits, refuses fewer than 4, shows every result and clears', async () => {
    const host = leadsHost((q) =>
      answer(q.phone ? [] : [lead(1, { result: 'booked' }), lead(2, { result: 'idle' })]),
    );
    view({ channel: 'a', scope: 'followed' });
    await advance();
    expect(rows()).toEqual(['货主1']);

    fireEvent.change(phoneField(), { target: { value: '138-ab' } });
    expect(phoneField().value).toBe('138');
    fireEvent.click(button('搜索'));
    expect(screen.getByText('至少输入 4 位数字')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '清除' })).toBeNull();

    fireEvent.change(phoneField(), { target: { value: '1380013800012345' } });
    expect(phoneField().value).toBe('13800138000');
    fireEvent.keyDown(phoneField(), { key: 'Enter' });
    expect(screen.queryByText('至少输入 4 位数字')).toBeNull();
    expect(screen.getByText('正在按手机号查找你名下的线索，不用切换页面')).toBeTruthy();
    await advance();
    expect(queries(host).at(-1)).toEqual({ channel: 'a', scope: 'followed', phone: '13800138000' });
    expect(empty()).toBe('没有这个手机号');

    // Three digits keep the applied search.
    fireEvent.change(phoneField(), { target: { value: '139' } });
    fireEvent.click(button('搜索'));
    expect(screen.getByText('至少输入 4 位数字')).toBeTruthy();
    expect(queries(host)).toHaveLength(2);

    fireEvent.click(button('清除'));
    expect(phoneField().value).toBe('');
    expect(screen.queryByText('至少输入 4 位数字')).toBeNull();
    expect(screen.queryByText('正在按手机号查找你名下的线索，不用切换页面')).toBeNull();
    expect(rows()).toEqual(['货主1']);
    await advance();
    expect(queries(host).at(-1)).toEqual({ channel: 'a', scope: 'followed' });
  });

  it('opened with a number (the quick search): that search is applied from the first load, the lead selected', async () => {
    const host = leadsHost((q) => answer(q.phone ? [lead(3), lead(4)] : [lead(1)]));
    view({ channel: 'b', scope: 'open', leadId: 4, phone: '13800138000' });
    await advance();
    expect(queries(host)).toEqual([{ channel: 'b', scope: 'open', phone: '13800138000' }]);
    expect(phoneField().value).toBe('13800138000');
    expect(screen.getByText('正在按手机号查找你名下的线索，不用切换页面')).toBeTruthy();
    expect(rows()).toEqual(['货主3', '货主4 (active)']);
    // "清除" goes back to the channel's own list.
    fireEvent.click(button('清除'));
    await advance();
    expect(queries(host).at(-1)).toEqual({ channel: 'b', scope: 'open' });
  });

  it('shows every result of a search in a filtered scope', async () => {
    leadsHost((q) => answer(q.phone ? [lead(1, { result: 'booked' }), lead(2, { result: 'idle' })] : []));
    view({ channel: 'a', scope: 'followed' });
    await advance();
    fireEvent.change(phoneField(), { target: { value: '1380' } });
    fireEvent.click(button('搜索'));
    await advance();
    expect(rows()).toEqual(['货主1', '货主2']);
  });
});

describe('rows and the detail', () => {
  it('counts reclaim times down once a second and gives the lead card the same clock', async () => {
    leadsHost(() =>
      answer([
        lead(1, { reclaimKind: 'pool', reclaimAt: '2026-05-01 07:30:02' }),
        lead(2, { reclaimKind: 'hold', reclaimAt: '2026-05-02T13:30:00' }),
        lead(3, { reclaimKind: 'pool', reclaimAt: '2026-05-01 07:30' }),
      ]),
    );
    view({ channel: 'a', scope: 'open', leadId: 1 });
    await advance();
    const boxes = () =>
      Array.from(document.querySelectorAll('.lead-row .reclaim-countdown')).map(
        (b) => `${b.className}:${b.textContent}`,
      );
    expect(boxes()).toEqual([
      'reclaim-countdown warn:回到线索池00:00:02再跟进一次会重新计算 15 天',
      'reclaim-countdown warn:未反馈收回1天 06:00:00不反馈就收回，收回后不再分给你',
    ]);
    expect(screen.getByTestId('lead-card').textContent).toBe(`card 1 ${NOW}`);

    await advance(1000);
    expect(boxes()[0]).toBe('reclaim-countdown warn:回到线索池00:00:01再跟进一次会重新计算 15 天');
    expect(boxes()[1]).toBe('reclaim-countdown warn:未反馈收回1天 05:59:59不反馈就收回，收回后不再分给你');
    expect(screen.getByTestId('lead-card').textContent).toBe(`card 1 ${NOW + 1000}`);
    await advance(1000);
    expect(boxes()[0]).toBe('reclaim-countdown bad:回到线索池即将回到线索池再跟进一次会重新计算 15 天');
  });

  it('draws a row again only when its lead changed: ticks and typing leave rows alone', async () => {
    leadsHost(
      () =>
        answer([
          lead(1, { reclaimKind: 'pool', reclaimAt: '2026-05-01 09:00:00' }),
          lead(2, { reclaimKind: 'hold', reclaimAt: '2026-05-01 10:00:00' }),
          lead(3),
        ]),
      { 'api_call POST /leads/a/2/flags': () => ({}) },
    );
    view({ channel: 'b', scope: 'open', focusId: 2 });
    await advance();
    const drawn = vi.mocked(leadMetaLine);
    expect(drawn).toHaveBeenCalledTimes(3);
    drawn.mockClear();

    await advance(3000);
    expect(document.querySelector('.lead-row .countdown')?.textContent).toBe('01:29:57');
    fireEvent.change(phoneField(), { target: { value: '1380' } });
    expect(drawn).not.toHaveBeenCalled();

    fireEvent.click(button('关注'));
    await advance();
    expect(drawn.mock.calls.map(([l]) => l.id)).toEqual([2]);
  });

  it('shows a pool lead with its number, the claim button while claimable and the A1 panel once held', async () => {
    leadsHost(() =>
      answer([
        lead(1, { canClaim: true, contactPhone: '13800138000', freightAmount: 3200, remark: '下午装' }),
        // Nobody claimed it in time: not the employee's, so nothing to copy and no feedback.
        lead(2, { canClaim: false, deadlineExpired: true, contactPhone: '138****8000' }),
        lead(3, { canClaim: false }),
        lead(4, { canClaim: true, deadlineExpired: true }),
      ]),
    );
    view({ channel: 'a1', scope: 'open' });
    await advance();
    expect(screen.getByText('挖掘客户线索。24 小时未认领会回到线索池。这里是认领，不是老货主跟进。')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '待跟进 3' })).toBeNull();
    expect(document.querySelector('.split .pane + .pane')?.textContent).toBe('选择一条线索');

    fireEvent.click(screen.getByText('货主1'));
    expect(document.querySelector('.lead-detail')?.textContent).toBe('货主113800138000 · ¥3,200下午装认领');
    expect(screen.queryByTestId('a1-panel')).toBeNull();
    expect(screen.queryByRole('button', { name: '关注' })).toBeNull();

    fireEvent.click(screen.getByText('货主2'));
    expect(document.querySelector('.lead-detail')?.textContent).toBe('货主2138****8000 · —');
    expect(screen.queryByRole('button', { name: '认领' })).toBeNull();
    expect(screen.queryByTestId('a1-panel')).toBeNull();
    fireEvent.click(screen.getByText('货主4'));
    expect(screen.getByText('号码未公开 · —')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '认领' })).toBeNull();
    expect(screen.queryByTestId('a1-panel')).toBeNull();
    fireEvent.click(screen.getByText('货主3'));
    expect(screen.getByTestId('a1-panel').textContent).toBe('a1 3');
    expect(screen.queryByTestId('lead-card')).toBeNull();
    expect(mounts).toEqual(['a1 3']);
  });

  it('builds the lead card afresh for another lead', async () => {
    leadsHost(() => answer([lead(1), lead(2)]));
    view({ channel: 'c', scope: 'open' });
    await advance();
    fireEvent.click(screen.getByText('货主1'));
    expect(screen.getByText('老货主跟进 · 号码在下方卡片里，可复制后用微信/座机打')).toBeTruthy();
    await advance(1000);
    fireEvent.click(screen.getByText('货主2'));
    fireEvent.click(screen.getByText('货主1'));
    expect(mounts).toEqual(['card 1', 'card 2', 'card 1']);
  });

  it('shows backend text as text', async () => {
    const hostile = '<img src=x onerror=alert(1)>';
    leadsHost(() =>
      answer(
        [lead(1, { contactName: hostile, statusLabel: `<b>${hostile}</b>`, remark: hostile, contactPhone: hostile, cargoName: hostile })],
        [{ key: 'a1', label: `<i>${hostile}</i>` }],
      ),
    );
    view({ channel: 'a1', scope: 'open', focusId: 1 });
    await advance();
    expect(rows()).toEqual([`${hostile} (active)`]);
    expect(detailTitle()).toBe(hostile);
    expect(screen.getByText(`<b>${hostile}</b>`).tagName).toBe('SPAN');
    expect(screen.getByText(`${hostile} · —`)).toBeTruthy();
    expect(pressed(`<i>${hostile}</i>`)).toBe(true);
    expect(document.querySelector('img, b, i')).toBeNull();
  });
});

describe('claim and watch', () => {
  it('claims: a busy button, then "已认领" and a reload', async () => {
    const claim = deferred<unknown>();
    const host = leadsHost(() => answer([lead(5, { canClaim: true })]), {
      'api_call POST /leads/5/claim': () => claim.promise,
    });
    view({ channel: 'a1', scope: 'open', focusId: 5 });
    await advance();
    fireEvent.click(button('认领'));
    expect(button('认领').disabled).toBe(true);
    claim.resolve({});
    await advance();
    expect(banners()).toEqual(['banner ok:已认领']);
    expect(host.apiCalls('/leads/5/claim')[0]?.args.body).toEqual({});
    expect(queries(host)).toHaveLength(2);
    expect(button('认领').disabled).toBe(false);
  });

  it.each<[string, string, string]>([
    ['its message', '409:已被别人认领', 'banner bad:已被别人认领'],
    ['the fallback', '500:', 'banner bad:认领失败'],
  ])('a failed claim shows %s and keeps the list', async (_name, failure, shown) => {
    const host = leadsHost(() => answer([lead(5, { canClaim: true })]), {
      'api_call POST /leads/5/claim': () => {
        throw failure;
      },
    });
    view({ channel: 'a1', scope: 'open', focusId: 5 });
    await advance();
    fireEvent.click(button('认领'));
    await advance();
    expect(banners()).toEqual([shown]);
    expect(queries(host)).toHaveLength(1);
    expect(rows()).toEqual(['货主5 (active)']);
  });

  it('watches and unwatches in place, and a failure says so', async () => {
    let refuse = false;
    const host = leadsHost(() => answer([lead(7, { statusLabel: '待跟进' })]), {
      'api_call POST /leads/a/7/flags': () => {
        if (refuse) throw '500:';
        return {};
      },
    });
    view({ channel: 'b', scope: 'open', focusId: 7 });
    await advance();
    const tag = () => document.querySelector('.lead-row .tag')?.textContent;
    expect(tag()).toBe('待跟进');

    fireEvent.click(button('关注'));
    await advance();
    expect(banners()).toEqual(['banner ok:已关注']);
    expect(tag()).toBe('已关注');
    expect(button('取消关注')).toBeTruthy();

    fireEvent.click(button('取消关注'));
    await advance();
    expect(banners()).toEqual(['banner ok:已取消关注']);
    expect(tag()).toBe('待跟进');

    refuse = true;
    fireEvent.click(button('关注'));
    await advance();
    expect(banners()).toEqual(['banner bad:操作失败', 'banner ok:已取消关注']);
    expect(tag()).toBe('待跟进');
    expect(host.apiCalls('/leads/a/7/flags').map((c) => c.args.body)).toEqual([
      { watched: true },
      { watched: false },
      { watched: true },
    ]);
    // Flags change in place: the list was loaded once.
    expect(queries(host)).toHaveLength(1);
  });
});

describe('the header', () => {
  it('shows "返回" when given a back action and hands the work score to its opener', async () => {
    leadsHost(() => answer([]));
    const onBack = vi.fn();
    const onOpenWorkScore = vi.fn();
    view({ channel: 'a1' }, { onBack, onOpenWorkScore });
    await advance();
    fireEvent.click(button('返回'));
    fireEvent.click(button('评分'));
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(onOpenWorkScore).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('work-score')).toBeNull();
  });

  it('opens the work score in place without an opener and comes back to the same list', async () => {
    const host = leadsHost(() => answer([lead(1)]));
    view({ channel: 'b', scope: 'open' });
    await advance();
    expect(screen.queryByRole('button', { name: '返回' })).toBeNull();
    fireEvent.click(button('评分'));
    expect(screen.getByTestId('work-score')).toBeTruthy();
    expect(document.querySelector('.leads-view')).toBeNull();
    fireEvent.click(button('score back'));
    expect(pressed('B线索')).toBe(true);
    expect(rows()).toEqual(['货主1']);
    expect(queries(host)).toHaveLength(1);
  });
});

describe('keeping the place on a reload', () => {
  // Sixty leads, all drawn, the pane scrolled far down and row 50 worked on.
  const MANY = (raw: Record<string, unknown>) => Array.from({ length: 60 }, (_, i) => lead(100 + i, raw));
  const listPane = () => document.querySelector('.leads-view .split .pane') as HTMLElement;
  const rowOf = (name: string) => screen.getByText(name, { selector: '.lead-row .card-title' }).closest('button');
  async function drawAll() {
    await advance();
    for (let i = 0; i < 3; i++) await advance(STEP_MS);
  }

  type Case = [string, Partial<LeadStart>, Record<string, unknown>, string, string | null, (items: unknown[]) => unknown[], string];
  it.each<Case>([
    [
      '认领 on an A1 row',
      { channel: 'a1' },
      { canClaim: true },
      '认领',
      '/leads/150/claim',
      (items) => items.map((l, i) => (i === 50 ? { ...(l as object), canClaim: false, statusLabel: '已认领' } : l)),
      '已认领',
    ],
    [
      'feedback in the A1 panel',
      { channel: 'a1' },
      { canClaim: false, statusLabel: '已认领' },
      'a1 feedback saved',
      null,
      (items) => items.map((l, i) => (i === 50 ? { ...(l as object), statusLabel: '已反馈' } : l)),
      '已反馈',
    ],
    [
      'feedback on the lead card, which takes the lead out of 待跟进',
      { channel: 'a', scope: 'open' },
      {},
      'card feedback saved',
      null,
      (items) => items.filter((_, i) => i !== 50),
      '',
    ],
    ['关注 on a scoped lead', { channel: 'b', scope: 'open' }, {}, '关注', '/leads/a/150/flags', (items) => items, '已关注'],
  ])('%s keeps the rows drawn, their nodes, the pane and the lead open', async (_name, start, raw, press, path, after, tag) => {
    const items: unknown[] = MANY(raw);
    let reloaded = false;
    const host = leadsHost(() => answer(reloaded ? after(items) : items), path ? { [`api_call POST ${path}`]: () => ({}) } : {});
    view(start);
    await drawAll();
    expect(document.querySelectorAll('.lead-row')).toHaveLength(60);
    fireEvent.click(rowOf('货主150')!);
    const neighbour = rowOf('货主149');
    listPane().scrollTop = 6000;
    const loads = queries(host).length;
    vi.mocked(leadMetaLine).mockClear();

    reloaded = true;
    fireEvent.click(button(press));
    await advance();
    const kept = (after(items) as { id: number }[]).length;
    expect(document.querySelectorAll('.lead-row')).toHaveLength(kept);
    expect(rowOf('货主149')).toBe(neighbour);
    expect(listPane().scrollTop).toBe(6000);
    expect(detailTitle()).toBe('货主150');
    // Only the row of the lead worked on is drawn again.
    expect(vi.mocked(leadMetaLine).mock.calls.map(([l]) => l.id)).toEqual(kept === 60 ? [150] : []);
    if (tag) expect(rowOf('货主150')?.querySelector('.tag')?.textContent).toBe(tag);
    // Watching flips the flag in place; everything else reloads the list.
    expect(queries(host)).toHaveLength(press === '关注' ? loads : loads + 1);
  });

  it('another channel starts from the first rows at the top of the pane', async () => {
    leadsHost((q) => answer(q.channel === 'a' ? MANY({}) : MANY({}).map((l) => ({ ...l, id: l.id + 100 }))));
    view({ channel: 'a', scope: 'open' });
    await drawAll();
    listPane().scrollTop = 6000;
    fireEvent.click(button('B线索'));
    await advance();
    expect(document.querySelectorAll('.lead-row')).toHaveLength(FIRST_ROWS);
    expect(listPane().scrollTop).toBe(0);
  });
});
