import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { LOGOUT_EVENT } from '../frame/api';
import { Root } from './Root';
import { readSession, SESSION_KEY, sessionFromAnswer, writeSession } from '../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../frame/testHost';

const STORED = sessionFromAnswer({
  token: 'tok-old',
  expiresIn: 100,
  employee: { id: 4, username: 'sun', displayName: '孙七', groupType: 'manager' },
});

const SHELL_REPLIES: Record<string, HostReply> = {
  'api_call GET /auth/desktop-lock': () => ({ desktopLockSet: true }),
  'api_call GET /me/badges': () => ({}),
};

// The shell comes as a chunk of its own; loaded here once, so that a test's
// dynamic import does not wait for the whole module tree to be compiled.
beforeAll(() => import('./shell/Shell'), 30000);
beforeEach(() => localStorage.clear());
afterEach(() => removeFakeHost());

describe('root view', () => {
  it('without a stored session shows the login screen at once', () => {
    const host = installFakeHost();
    render(<Root />);
    expect(screen.getByRole('heading', { name: '员工登录' })).toBeTruthy();
    expect(host.apiCalls()).toEqual([]);
  });

  it.each<[string, HostReply]>([
    [
      'a network failure',
      () => {
        throw '0:网络不可用';
      },
    ],
    [
      'a 401',
      () => {
        throw '401:登录已失效，请重新登录';
      },
    ],
  ])('a restore failing with %s drops the session and shows the login screen', async (_name, reply) => {
    writeSession(STORED);
    const me = deferred();
    installFakeHost({ 'api_call GET /auth/me': () => me.promise.then(() => reply({})) });
    render(<Root />);
    expect(screen.getByText('正在恢复登录…')).toBeTruthy();
    me.resolve(undefined);
    expect(await screen.findByRole('heading', { name: '员工登录' })).toBeTruthy();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(screen.queryByText('货主线索')).toBeNull();
  });

  it('a successful restore refreshes the session and shows the shell', async () => {
    writeSession(STORED);
    const host = installFakeHost({
      ...SHELL_REPLIES,
      'api_call GET /auth/me': () => ({ employee: { displayName: '孙七七' }, pendingAcceptCount: 4 }),
    });
    render(<Root />);
    expect(await screen.findByText('孙七七')).toBeTruthy();
    expect(host.apiCalls('/auth/me')[0]?.args.token).toBe('tok-old');
    expect(readSession()).toMatchObject({ token: 'tok-old', displayName: '孙七七', pendingAcceptCount: 4, isManager: true });
  });

  it('kr-logout returns to a fresh login screen', async () => {
    writeSession(STORED);
    installFakeHost({ ...SHELL_REPLIES, 'api_call GET /auth/me': () => ({}) });
    render(<Root />);
    expect(await screen.findByRole('button', { name: '锁屏' })).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event(LOGOUT_EVENT));
    });
    expect(screen.getByRole('heading', { name: '员工登录' })).toBeTruthy();
    expect(screen.getByRole<HTMLInputElement>('checkbox').checked).toBe(false);
  });

  it('logging out from the lock screen removes the stored session', async () => {
    writeSession(STORED);
    installFakeHost({ ...SHELL_REPLIES, 'api_call GET /auth/me': () => ({}) });
    render(<Root />);
    // Wait for the PIN status before locking.
    await screen.findByRole('button', { name: '锁屏' });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    fireEvent.click(screen.getByRole('button', { name: '锁屏' }));
    fireEvent.click(await screen.findByRole('button', { name: '退出登录' }));
    expect(screen.getByRole('heading', { name: '员工登录' })).toBeTruthy();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });
});
