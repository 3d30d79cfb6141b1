import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, listenHostEvent, NO_HOST_TEXT } from './bridge';
import {
  ApiError,
  apiRequest,
  errorText,
  getDeviceProfile,
  LOGOUT_EVENT,
  parseErrorText,
  uploadImageFile,
} from './api';
import { readSession, SESSION_KEY, sessionFromAnswer, writeSession, type Session } from './session';
import { installFakeHost, removeFakeHost } from './testHost';

const STORED: Session = sessionFromAnswer({
  token: 'tok-stored',
  expiresIn: 3600,
  pendingAcceptCount: 2,
  employee: {
    id: 7,
    username: 'lisi',
    displayName: '李四',
    groupType: 'sales',
    permissions: ['orders', 3],
    workStatus: 'resting',
  },
  deviceLock: { enabled: true, deviceName: 'Mac', thisDevice: 1 },
});

beforeEach(() => localStorage.clear());
afterEach(() => removeFakeHost());

describe('bridge', () => {
  it('rejects with a non-numeric text outside the desktop window', async () => {
    removeFakeHost();
    await expect(invoke('app_version')).rejects.toBe(NO_HOST_TEXT);
    await expect(apiRequest('GET', '/auth/me')).rejects.toMatchObject({ status: 0, message: NO_HOST_TEXT });
  });

  it('unwraps an Error rejection into its text', async () => {
    installFakeHost({
      app_version: () => {
        throw new Error('401:登录已失效');
      },
    });
    await expect(invoke('app_version')).rejects.toBe('401:登录已失效');
  });

  it('delivers host events to each subscriber until it stops', () => {
    const hostEvent = (window as unknown as { __krHostEvent: (n: string, p: unknown) => void }).__krHostEvent;
    const a = vi.fn();
    const b = vi.fn();
    const stopA = listenHostEvent('update-progress', a);
    listenHostEvent('update-progress', b);
    const stopOther = listenHostEvent('other', b);
    hostEvent('update-progress', 37);
    stopA();
    hostEvent('update-progress', 100);
    stopOther();
    expect(a.mock.calls).toEqual([[37]]);
    expect(b.mock.calls).toEqual([[37], [100]]);
  });
});

describe('apiRequest arguments', () => {
  it.each<[string, 'GET' | 'POST', Parameters<typeof apiRequest>[2], unknown, unknown]>([
    ['GET drops a given body', 'GET', { body: { a: 1 } }, null, 'tok-stored'],
    ['POST without body sends {}', 'POST', {}, {}, 'tok-stored'],
    ['POST with null body sends {}', 'POST', { body: null }, {}, 'tok-stored'],
    ['POST keeps its body', 'POST', { body: { a: 1 } }, { a: 1 }, 'tok-stored'],
    ['explicit null token sends none', 'POST', { token: null }, {}, null],
    ['explicit token wins over stored', 'GET', { token: 'other' }, null, 'other'],
  ])('%s', async (_name, method, options, body, token) => {
    writeSession(STORED);
    const host = installFakeHost({ api_call: () => ({ ok: 1 }) });
    await expect(apiRequest(method, '/x', options)).resolves.toEqual({ ok: 1 });
    expect(host.calls).toEqual([
      { cmd: 'api_call', args: { method, path: '/x', query: {}, body, token } },
    ]);
  });

  it('reads the stored token at call time', async () => {
    const host = installFakeHost({ api_call: () => null });
    await apiRequest('GET', '/a', { query: { page: 2 } });
    writeSession(STORED);
    await apiRequest('GET', '/b');
    localStorage.removeItem(SESSION_KEY);
    await apiRequest('GET', '/c');
    expect(host.calls.map((c) => [c.args.path, c.args.query, c.args.token])).toEqual([
      ['/a', { page: 2 }, null],
      ['/b', {}, 'tok-stored'],
      ['/c', {}, null],
    ]);
  });
});

describe('apiRequest failures', () => {
  it.each<[string, unknown, number, string]>([
    ['status and message', '403:没有权限', 403, '没有权限'],
    ['empty message', '500:', 500, ''],
    ['message spanning lines with colons', '502:网关:\n稍后再试', 502, '网关:\n稍后再试'],
    ['no leading digits', '保存失败', 0, '保存失败'],
    ['digits mixed with letters', '12a:x', 0, '12a:x'],
    ['status 0', '0:网络不可用', 0, '网络不可用'],
    ['non-text failure', { code: 1 }, 0, '请求失败'],
  ])('%s', async (_name, failure, status, message) => {
    installFakeHost({
      api_call: () => {
        throw failure;
      },
    });
    const error = await apiRequest('GET', '/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, message });
  });

  it('a 401 with a token clears the session and raises kr-logout', async () => {
    writeSession(STORED);
    installFakeHost({
      api_call: () => {
        throw '401:登录已失效，请重新登录';
      },
    });
    const onLogout = vi.fn();
    window.addEventListener(LOGOUT_EVENT, onLogout);
    try {
      await expect(apiRequest('GET', '/me/badges')).rejects.toMatchObject({
        status: 401,
        message: '登录已失效，请重新登录',
      });
      expect(localStorage.getItem(SESSION_KEY)).toBeNull();
      expect(onLogout).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(LOGOUT_EVENT, onLogout);
    }
  });

  it.each<[string, string | null | undefined]>([
    ['explicit null token (login)', null],
    ['no stored session', undefined],
    ['explicit empty token', ''],
  ])('a 401 with %s leaves no trace', async (_name, token) => {
    if (token === null || token === '') writeSession(STORED);
    installFakeHost({
      api_call: () => {
        throw '401:密码不对';
      },
    });
    const onLogout = vi.fn();
    window.addEventListener(LOGOUT_EVENT, onLogout);
    try {
      const options = token === undefined ? {} : { token };
      await expect(apiRequest('POST', '/auth/login', options)).rejects.toMatchObject({ status: 401 });
      expect(onLogout).not.toHaveBeenCalled();
      expect(readSession() === null).toBe(token === undefined);
    } finally {
      window.removeEventListener(LOGOUT_EVENT, onLogout);
    }
  });

  it('parseErrorText reads only a whole leading status', () => {
    expect(parseErrorText('401:a:b')).toEqual({ status: 401, message: 'a:b' });
    expect(parseErrorText(' 401:a')).toEqual({ status: 0, message: ' 401:a' });
  });

  it('errorText falls back for non-errors and empty messages', () => {
    expect(errorText(new ApiError('不行', 400), '失败')).toBe('不行');
    expect(errorText(new ApiError('', 500), '失败')).toBe('失败');
    expect(errorText('text', '失败')).toBe('失败');
  });
});

describe('session', () => {
  it.each<[string, string | null]>([
    ['absent key', null],
    ['unparsable text', '{not json'],
    ['empty token', JSON.stringify({ ...STORED, token: '' })],
    ['token not a text', JSON.stringify({ ...STORED, token: 5 })],
    ['a JSON array', '[1]'],
  ])('%s reads as no session', (_name, raw) => {
    if (raw !== null) localStorage.setItem(SESSION_KEY, raw);
    expect(readSession()).toBeNull();
    // Malformed text is left alone until the next write.
    expect(localStorage.getItem(SESSION_KEY)).toBe(raw);
  });

  it('round-trips through storage', () => {
    writeSession(STORED);
    expect(readSession()).toEqual(STORED);
    writeSession(null);
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
  });

  it('builds a login session from the answer', () => {
    expect(STORED).toEqual({
      token: 'tok-stored',
      expiresIn: 3600,
      id: 7,
      username: 'lisi',
      displayName: '李四',
      groupType: 'sales',
      permissions: ['orders', '3'],
      workStatus: 'resting',
      pendingAcceptCount: 2,
      isManager: false,
      deviceLock: { enabled: true, deviceName: 'Mac', thisDevice: true },
    });
  });

  it('an answer without employee signs in with empty names, accepting', () => {
    expect(sessionFromAnswer({ token: 't' })).toMatchObject({
      token: 't',
      id: 0,
      username: '',
      displayName: '',
      permissions: [],
      workStatus: 'accepting',
      isManager: false,
      deviceLock: { enabled: false, deviceName: '', thisDevice: false },
    });
  });

  it('a sparse /auth/me answer keeps the previous values except count and device lock', () => {
    const next = sessionFromAnswer({ expiresIn: 0, employee: {} }, STORED);
    expect(next).toEqual({
      ...STORED,
      pendingAcceptCount: 0,
      deviceLock: { enabled: false, deviceName: '', thisDevice: false },
    });
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ['permissions first', { permissions: ['a'], taskrailPermissions: ['b'] }, ['a']],
    ['taskrail when permissions is not an array', { permissions: 'a', taskrailPermissions: [1, true] }, ['1', 'true']],
    ['an empty array is taken as is', { permissions: [] }, []],
    ['previous list when neither', {}, ['orders', '3']],
  ])('permissions: %s', (_name, employee, expected) => {
    expect(sessionFromAnswer({ token: 't', employee }, STORED).permissions).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>, Session | undefined, boolean]>([
    ['flag', { isManager: '1' }, undefined, true],
    ['manager group in any case', { groupType: 'Manager' }, undefined, true],
    ['group type from the previous session', {}, { ...STORED, groupType: 'MANAGER' }, true],
    ['neither', { isManager: 'yes', groupType: 'sales' }, undefined, false],
  ])('isManager from %s', (_name, employee, previous, expected) => {
    expect(sessionFromAnswer({ token: 't', employee }, previous).isManager).toBe(expected);
  });
});

describe('uploads and device profile', () => {
  const file = (name: string, type: string) => new File(['hello'], name, { type });

  it('refuses at once without a session, with no host call', async () => {
    const host = installFakeHost({ upload_image: () => ({}) });
    const error = await uploadImageFile(file('a.png', 'image/png'), 'deal_receipt').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 401, message: '登录已失效，请重新登录' });
    expect(host.calls).toEqual([]);
  });

  it.each<[string, string, string, string]>([
    ['a.png', 'image/png', 'a.png', 'image/png'],
    ['', '', 'image.jpg', 'image/jpeg'],
  ])('sends %j as %s', async (name, type, fileName, contentType) => {
    writeSession(STORED);
    const host = installFakeHost({ upload_image: () => ({ key: 'k1' }) });
    await expect(uploadImageFile(file(name, type), 'deal_receipt')).resolves.toEqual({ key: 'k1' });
    expect(host.calls[0]).toEqual({
      cmd: 'upload_image',
      args: { token: 'tok-stored', purpose: 'deal_receipt', fileName, contentType, dataB64: btoa('hello') },
    });
  });

  it('a host failure passes its text through, without the 401 rule', async () => {
    writeSession(STORED);
    installFakeHost({
      upload_image: () => {
        throw '401:登录已失效，请重新登录';
      },
    });
    await expect(uploadImageFile(file('a.png', 'image/png'), 'x')).rejects.toBe('401:登录已失效，请重新登录');
    expect(readSession()).not.toBeNull();
  });

  it('an unreadable file fails with 图片无法读取', async () => {
    writeSession(STORED);
    installFakeHost({ upload_image: () => ({}) });
    const spy = vi.spyOn(FileReader.prototype, 'readAsDataURL').mockImplementation(function (this: FileReader) {
      setTimeout(() => this.onerror?.(new ProgressEvent('error') as ProgressEvent<FileReader>));
    });
    try {
      await expect(uploadImageFile(file('a.png', 'image/png'), 'x')).rejects.toMatchObject({
        status: 0,
        message: '图片无法读取',
      });
    } finally {
      spy.mockRestore();
    }
  });

  it('device profile normalises the host answer', async () => {
    installFakeHost({ device_profile: () => ({ id: 'dev-1', name: 5 }) });
    await expect(getDeviceProfile()).resolves.toEqual({ id: 'dev-1', name: '' });
  });
});

describe('long answers as text', () => {
  it('asks the host for the answer as text and hands back the parsed answer', async () => {
    writeSession(STORED);
    const answer = { items: [{ id: 'lead-1', title: '济南王总', n: 2.5 }], leadCount: 1, note: null };
    const host = installFakeHost({ api_call: () => JSON.stringify(answer) });
    await expect(apiRequest('GET', '/me/todos', { body: { dropped: 1 }, asText: true })).resolves.toEqual(answer);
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
    const error = await apiRequest('GET', '/me/todos', { asText: true }).catch((e: unknown) => e);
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
      await expect(apiRequest('GET', '/me/todos', { asText: true })).rejects.toMatchObject({ status: 401 });
      expect(localStorage.getItem(SESSION_KEY)).toBeNull();
      expect(onLogout).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(LOGOUT_EVENT, onLogout);
    }
  });
});
