import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, LOGOUT_EVENT } from './api';
import { apiRequestLong } from './longAnswer';
import { SESSION_KEY, sessionFromAnswer, writeSession } from './session';
import { installFakeHost, removeFakeHost } from './testHost';

const STORED = sessionFromAnswer({
  token: 'tok-stored',
  expiresIn: 3600,
  employee: { id: 7, username: 'lisi', displayName: '李四' },
});

beforeEach(() => localStorage.clear());
afterEach(() => removeFakeHost());

describe('apiRequestLong', () => {
  it('asks the host for the answer as text and hands back the parsed answer', async () => {
    writeSession(STORED);
    const answer = { items: [{ id: 'lead-1', title: '济南王总', n: 2.5 }], leadCount: 1, note: null };
    const host = installFakeHost({ api_call: () => JSON.stringify(answer) });
    await expect(apiRequestLong('GET', '/me/todos', { body: { dropped: 1 } })).resolves.toEqual(answer);
    expect(host.calls).toEqual([
      {
        cmd: 'api_call',
        args: { method: 'GET', path: '/me/todos', query: {}, body: null, token: 'tok-stored', answer: 'text' },
      },
    ]);
  });

  it.each<[string, () => unknown, number, string]>([
    ['a host error text', () => { throw '403:没有权限'; }, 403, '没有权限'],
    ['a failure without text', () => { throw { code: 1 }; }, 0, '请求失败'],
    ['an answer that is a value, not its text', () => ({ items: [] }), 0, '请求失败'],
    ['a text that is no JSON', () => '{"items": [', 0, '请求失败'],
  ])('%s fails as an ApiError', async (_name, reply, status, message) => {
    installFakeHost({ api_call: reply });
    const error = await apiRequestLong('GET', '/me/todos').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, message });
  });

  it('a 401 with a token ends the session as any other call does', async () => {
    writeSession(STORED);
    installFakeHost({
      api_call: () => {
        throw '401:登录已失效，请重新登录';
      },
    });
    const onLogout = vi.fn();
    window.addEventListener(LOGOUT_EVENT, onLogout);
    try {
      await expect(apiRequestLong('GET', '/me/todos')).rejects.toMatchObject({ status: 401 });
      expect(localStorage.getItem(SESSION_KEY)).toBeNull();
      expect(onLogout).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(LOGOUT_EVENT, onLogout);
    }
  });
});
