import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MANUAL_LOCK_EVENT } from '../../frame/api';
import { readSession, sessionFromAnswer, writeSession, type Session } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { badgeText, readBadges } from './badges';
import { leadStartForChannel, leadStartForDue, leadViewKey } from './navigation';
import { BADGE_REFRESH_MS, Shell } from './Shell';

const SESSION: Session = sessionFromAnswer({
  token: 'tok-a',
  employee: { id: 9, username: 'zhao', displayName: '', workStatus: 'accepting' },
});

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

/** The shell inside a holder that keeps the session, as the root view does. */
function Holder({ initial, onChange }: { initial: Session; onChange?: (s: Session) => void }) {
  const [session, setSession] = useState(initial);
  return (
    <Shell
      session={session}
      onSessionChange={(s) => {
        setSession(s);
        onChange?.(s);
      }}
      onLogout={() => {}}
    />
  );
}

function navBadge(label: string): string | null {
  const button = screen.getByRole('button', { name: new RegExp(label) });
  return button.querySelector('.badge')?.textContent ?? null;
}

describe('badge helpers', () => {
  it.each<[number, string | null]>([
    [0, null],
    [-1, null],
    [Number.NaN, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
  ])('badge for %s is %j', (count, text) => {
    expect(badgeText(count)).toBe(text);
  });

  it.each<[string, unknown, ReturnType<typeof readBadges>]>([
    ['all present', { messageBadge: 2, workbenchBadge: '4', pendingAcceptCount: 1 }, { message: 2, workbench: 4, pending: 1 }],
    ['message from unread notifications', { unreadNotifications: 3 }, { message: 3, workbench: 0, pending: 0 }],
    ['messageBadge 0 still wins', { messageBadge: 0, unreadNotifications: 3 }, { message: 0, workbench: 0, pending: 0 }],
    ['non-numbers', { workbenchBadge: 'many', pendingAcceptCount: null }, { message: 0, workbench: 0, pending: 0 }],
    ['not an object', [1, 2], { message: 0, workbench: 0, pending: 0 }],
  ])('%s', (_name, answer, expected) => {
    expect(readBadges(answer)).toEqual(expected);
  });
});

describe('navigation helpers', () => {
  it.each<[string, string]>([
    ['b', 'b'],
    ['e', 'e'],
    ['a', 'a'],
    ['live', 'a'],
    ['', 'a'],
  ])('leads by channel %j open channel %j, returning', (channel, opened) => {
    expect(leadStartForChannel(channel)).toEqual({ channel: opened, scope: 'returning' });
  });

  it('the due pop-up opens a followed lead in channel a', () => {
    expect(leadStartForDue(12)).toEqual({ channel: 'a', scope: 'followed', leadId: 12 });
  });

  it('the leads view key changes with every reopen, even for the same start', () => {
    const start = leadStartForChannel('b');
    expect(leadViewKey(start, 1)).not.toBe(leadViewKey(start, 2));
    expect(leadViewKey({ ...start, leadId: 3 }, 1)).not.toBe(leadViewKey({ ...start, focusId: 3 }, 1));
  });
});

describe('shell', () => {
  it('shows the brand, the five entries and the badges, refreshed every 30 s', async () => {
    vi.useFakeTimers();
    const answers = [
      { unreadNotifications: 3, workbenchBadge: 100, pendingAcceptCount: 99 },
      { messageBadge: 'x', workbenchBadge: 0, pendingAcceptCount: 1 },
    ];
    const host = installFakeHost({ 'api_call GET /me/badges': () => answers.shift() });
    render(<Holder initial={SESSION} />);
    await advance();
    const nav = screen.getByRole('navigation');
    expect(within(nav).getAllByRole('button').map((b) => b.textContent)).toEqual([
      '货主线索',
      '订单99',
      '工作台99+',
      '消息3',
      '我的',
    ]);
    expect(screen.getByText('程').className).toBe('brand-mark');
    expect(host.apiCalls('/me/badges')[0]?.args).toMatchObject({ method: 'GET', body: null, token: 'tok-a' });
    await advance(BADGE_REFRESH_MS);
    expect([navBadge('订单'), navBadge('工作台'), navBadge('消息')]).toEqual(['1', null, null]);
    expect(host.apiCalls('/me/badges')).toHaveLength(2);
  });

  it('keeps the counts when a refresh fails', async () => {
    vi.useFakeTimers();
    let fail = false;
    installFakeHost({
      'api_call GET /me/badges': () => {
        if (fail) throw '0:网络不可用';
        return { messageBadge: 5 };
      },
    });
    render(<Holder initial={SESSION} />);
    await advance();
    fail = true;
    await advance(BADGE_REFRESH_MS);
    expect(navBadge('消息')).toBe('5');
  });

  it('drops a badge answer that arrives after the token changed, and restarts the refresh', async () => {
    vi.useFakeTimers();
    const pending = [deferred(), deferred()];
    const host = installFakeHost({ 'api_call GET /me/badges': () => pending[host.apiCalls('/me/badges').length - 1]!.promise });
    const view = render(<Shell session={SESSION} onSessionChange={() => {}} onLogout={() => {}} />);
    await advance();
    const next = { ...SESSION, token: 'tok-b' };
    writeSession(next);
    view.rerender(<Shell session={next} onSessionChange={() => {}} onLogout={() => {}} />);
    await advance();
    expect(host.apiCalls('/me/badges').map((c) => c.args.token)).toEqual(['tok-a', 'tok-b']);
    pending[1]!.resolve({ messageBadge: 1 });
    await advance();
    pending[0]!.resolve({ messageBadge: 7 });
    await advance();
    expect(navBadge('消息')).toBe('1');
    // One timer only, started with the new token.
    await advance(BADGE_REFRESH_MS - 1);
    expect(host.apiCalls('/me/badges')).toHaveLength(2);
  });

  it('stops refreshing when the shell goes away', async () => {
    vi.useFakeTimers();
    const host = installFakeHost({ 'api_call GET /me/badges': () => ({}) });
    const view = render(<Holder initial={SESSION} />);
    await advance();
    view.unmount();
    await advance(BADGE_REFRESH_MS * 3);
    expect(host.apiCalls('/me/badges')).toHaveLength(1);
  });

  it('switches modules, showing one view at a time', async () => {
    installFakeHost({ 'api_call GET /me/badges': () => ({}) });
    render(<Holder initial={SESSION} />);
    // The leads view opens on the live feed, in the customer-development group.
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('客户开拓');
    fireEvent.click(screen.getByRole('button', { name: '订单' }));
    expect(screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent)).toEqual(['订单']);
    expect(screen.getByRole('button', { name: '订单' }).className).toBe('active');
  });

  it('the lock button raises kr-manual-lock', () => {
    installFakeHost({ 'api_call GET /me/badges': () => ({}) });
    const onLock = vi.fn();
    window.addEventListener(MANUAL_LOCK_EVENT, onLock);
    try {
      render(<Holder initial={SESSION} />);
      fireEvent.click(screen.getByRole('button', { name: '锁屏' }));
      expect(onLock).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(MANUAL_LOCK_EVENT, onLock);
    }
  });
});

describe('work-status switch', () => {
  function renderWith(reply: HostReply, initial: Session = SESSION) {
    const host = installFakeHost({ 'api_call GET /me/badges': () => ({}), 'api_call POST /me/work-status': reply });
    const onChange = vi.fn();
    render(<Holder initial={initial} onChange={onChange} />);
    const toggle = () => screen.getByRole('button', { name: /接单中|休息中/ });
    return { host, onChange, toggle };
  }

  it.each<[string, string, HostReply, string, string]>([
    ['accepting sends resting; an answer without status keeps it', 'accepting', () => ({}), 'resting', '休息中'],
    ['the answer decides the status', 'accepting', () => ({ workStatus: 'accepting' }), 'resting', '接单中'],
    ['resting sends accepting', 'resting', () => ({ workStatus: 'accepting' }), 'accepting', '接单中'],
    ['an unknown status sends accepting', 'away', () => ({}), 'accepting', '接单中'],
  ])('%s', async (_name, from, reply, sent, shown) => {
    const { host, onChange, toggle } = renderWith(reply, { ...SESSION, workStatus: from });
    expect(toggle().textContent).toBe(`${from === 'accepting' ? '接单中' : '休息中'}zhao`);
    fireEvent.click(toggle());
    await vi.waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(host.apiCalls('/me/work-status')[0]?.args.body).toEqual({ workStatus: sent });
    const expectedStatus = shown === '接单中' ? 'accepting' : 'resting';
    expect(readSession()?.workStatus).toBe(expectedStatus);
    expect(toggle().textContent).toBe(`${shown}zhao`);
    expect(toggle().className).toBe(shown === '接单中' ? 'status-toggle on' : 'status-toggle');
  });

  it('shows the error under the switch until the next success', async () => {
    let failure: unknown = '409:有未完成的订单';
    const { onChange, toggle } = renderWith(() => {
      if (failure !== null) throw failure;
      return { workStatus: 'resting' };
    });
    fireEvent.click(toggle());
    expect(await screen.findByText('有未完成的订单')).toBeTruthy();
    expect(toggle().textContent).toBe('接单中zhao');
    failure = { code: 'odd' };
    fireEvent.click(toggle());
    // A non-text host failure becomes an ApiError "请求失败"; an empty one falls back.
    expect(await screen.findByText('请求失败')).toBeTruthy();
    failure = '500:';
    fireEvent.click(toggle());
    expect(await screen.findByText('切换失败')).toBeTruthy();
    failure = null;
    fireEvent.click(toggle());
    await vi.waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(screen.queryByText('切换失败')).toBeNull();
    expect(readSession()?.workStatus).toBe('resting');
  });
});

describe('start-up pop-ups', () => {
  let visibility: DocumentVisibilityState = 'visible';
  const setVisibility = (state: DocumentVisibilityState) =>
    act(() => {
      visibility = state;
      document.dispatchEvent(new Event('visibilitychange'));
    });
  const settle = () => act(async () => {});
  const dialogTitles = () => screen.queryAllByRole('dialog').map((d) => d.querySelector('h2')?.textContent);

  beforeEach(() => {
    visibility = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
    // 2026-05-01 10:00 in UTC+8: the due-seen list of that day.
    vi.useFakeTimers({ now: Date.UTC(2026, 4, 1, 2, 0, 0), toFake: ['Date'] });
  });

  // No unread announcements: the notices pop-up is idle once it has asked.
  const NO_NOTICES = { 'api_call GET /notices': () => ({ items: [] }) };

  it('wait for the notices pop-up: the reclaim check starts only once the last announcement is read', async () => {
    const host = installFakeHost({
      'api_call GET /me/badges': () => ({}),
      'api_call GET /notices': () => ({
        items: [
          { id: 1, kind: 'announce', title: '五一放假' },
          { id: 2, kind: 'announce', title: '新运价', seen: false },
        ],
      }),
      device_profile: () => ({ id: 'dev-1', name: 'Mac' }),
      'api_call POST /notices/read': () => ({}),
      'api_call GET /leads/reclaim-due': () => ({ count: 1, items: [{ id: 5, channel: 'b', contactName: '王五' }] }),
    });
    render(<Holder initial={SESSION} />);
    await settle();
    const startup = () => document.querySelector('.app')?.getAttribute('data-startup');
    expect(dialogTitles()).toEqual(['公告 1/2']);
    fireEvent.click(screen.getByRole('button', { name: '下一条' }));
    await settle();
    expect(dialogTitles()).toEqual(['公告']);
    expect(host.apiCalls('/leads/reclaim-due')).toHaveLength(0);
    expect(startup()).toBe('running');

    fireEvent.click(screen.getByRole('button', { name: '知道了' }));
    await settle();
    await settle();
    expect(host.apiCalls('/notices/read').map((c) => c.args.body)).toEqual([
      { id: 1, deviceId: 'dev-1' },
      { id: 2, deviceId: 'dev-1' },
    ]);
    expect(host.apiCalls('/leads/reclaim-due')).toHaveLength(1);
    expect(dialogTitles()).toEqual(['线索即将回到线索池']);
    expect(host.apiCalls('/notices')).toHaveLength(1);
    expect(startup()).toBe('running');
  });

  it('a failed mark keeps the announcement and the reminders waiting', async () => {
    const host = installFakeHost({
      'api_call GET /me/badges': () => ({}),
      'api_call GET /notices': () => ({ items: [{ id: 1, kind: 'announce', title: '五一放假' }] }),
      device_profile: () => ({ id: 'dev-1', name: 'Mac' }),
      'api_call POST /notices/read': () => {
        throw '500:';
      },
    });
    render(<Holder initial={SESSION} />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: '知道了' }));
    await settle();
    await settle();
    expect(dialogTitles()).toEqual(['公告']);
    expect(screen.getByText('暂时无法标记已读')).toBeTruthy();
    expect(host.apiCalls('/leads/reclaim-due')).toHaveLength(0);
  });

  it('show the reclaim warning first and the due appointments only while it is gone', async () => {
    const reclaim = [deferred(), deferred()];
    const host = installFakeHost({
      ...NO_NOTICES,
      'api_call GET /me/badges': () => ({}),
      'api_call GET /leads/reclaim-due': () => reclaim[host.apiCalls('/leads/reclaim-due').length - 1]!.promise,
      'api_call GET /leads/a/due': () => ({
        items: [
          { id: 21, contactName: '张三', whenText: '10:30' },
          { id: 22, contactName: '李四', whenText: '11:00' },
        ],
      }),
    });
    render(<Holder initial={SESSION} />);
    await settle();
    // The reclaim check has not answered yet: it counts as showing.
    expect(host.apiCalls('/leads/reclaim-due')).toHaveLength(1);
    expect(host.apiCalls('/leads/a/due')).toHaveLength(0);
    reclaim[0]!.resolve({ count: 1, items: [{ id: 5, channel: 'b', contactName: '王五' }] });
    await settle();
    expect(dialogTitles()).toEqual(['线索即将回到线索池']);
    expect(host.apiCalls('/leads/a/due')).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: '稍后' }));
    await settle();
    expect(dialogTitles()).toEqual(['约定要到了 1/2']);
    fireEvent.click(screen.getByRole('button', { name: '下一条' }));
    const startup = () => document.querySelector('.app')?.getAttribute('data-startup');
    expect(startup()).toBe('running');

    // Back to the window: the warning returns and the due pop-up makes way.
    setVisibility('hidden');
    setVisibility('visible');
    reclaim[1]!.resolve({ count: 1, items: [] });
    await settle();
    expect(dialogTitles()).toEqual(['线索即将回到线索池']);

    fireEvent.click(screen.getByRole('button', { name: '订单' }));
    fireEvent.click(screen.getByRole('button', { name: '稍后' }));
    await settle();
    // Built afresh: a new call, and the lead already seen today is skipped.
    expect(host.apiCalls('/leads/a/due')).toHaveLength(2);
    expect(dialogTitles()).toEqual(['约定要到了']);
    expect(screen.getByRole('dialog').textContent).toContain('李四');
    expect(startup()).toBe('running');
    fireEvent.click(screen.getByRole('button', { name: '去跟进' }));
    await settle();
    expect(dialogTitles()).toEqual([]);
    expect(startup()).toBe('settled');
    const nav = screen.getByRole('navigation');
    expect(within(nav).getByRole('button', { name: '货主线索' }).className).toBe('active');
    // The due lead's channel and scope: A线索, 已反馈.
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('货主线索');
  });

  it('a failed reclaim check lets the due pop-up start; nothing due shows nothing', async () => {
    const host = installFakeHost({
      ...NO_NOTICES,
      'api_call GET /me/badges': () => ({}),
      'api_call GET /leads/a/due': () => ({ items: [] }),
    });
    render(<Holder initial={SESSION} />);
    await settle();
    await settle();
    expect(host.apiCalls('/leads/reclaim-due')).toHaveLength(1);
    expect(host.apiCalls('/leads/a/due')).toHaveLength(1);
    expect(dialogTitles()).toEqual([]);
  });
});
