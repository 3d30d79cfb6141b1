import { fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOGOUT_EVENT } from './api';
import { Login } from './Login';
import { readSession } from './session';
import { deferred, installFakeHost, removeFakeHost } from './testHost';

const PROFILE = { id: 'dev-42', name: '前台电脑' };
const ANSWER = {
  token: 'tok-1',
  expiresIn: 7200,
  pendingAcceptCount: 1,
  employee: { id: 3, username: 'zhang', displayName: '张三', groupType: 'sales' },
  deviceLock: { enabled: false },
};

beforeEach(() => localStorage.clear());
afterEach(() => removeFakeHost());

function renderLogin() {
  const onLogin = vi.fn();
  render(<Login onLogin={onLogin} />);
  const account = screen.getByLabelText('账号');
  const password = screen.getByLabelText('密码');
  const submit = screen.getByRole('button', { name: '登录' });
  return { onLogin, account, password, submit };
}

describe('login', () => {
  it('makes no host call at all before the agreement is ticked', async () => {
    const host = installFakeHost({ device_profile: () => PROFILE, api_call: () => ANSWER });
    const user = userEvent.setup();
    const { account, password, submit, onLogin } = renderLogin();
    await user.type(account, 'zhang');
    await user.type(password, 'pw');
    await user.click(submit);
    expect(screen.getByText('请先阅读并同意用户协议和隐私政策')).toBeTruthy();
    // Opening a document neither ticks the box nor calls the host.
    await user.click(screen.getByRole('button', { name: '《用户协议》' }));
    await user.click(screen.getByRole('button', { name: '关闭' }));
    expect(screen.getByRole<HTMLInputElement>('checkbox').checked).toBe(false);
    await user.type(screen.getByLabelText('密码'), '{Enter}');
    expect(host.calls).toEqual([]);
    expect(onLogin).not.toHaveBeenCalled();
  });

  it('sends the trimmed account and the password as typed, then stores the session', async () => {
    const host = installFakeHost({ device_profile: () => PROFILE, 'api_call POST /auth/login': () => ANSWER });
    const user = userEvent.setup();
    const { account, password, onLogin } = renderLogin();
    await user.type(account, '  zhang ');
    await user.type(password, ' p w ');
    await user.click(screen.getByRole('checkbox'));
    await user.type(password, '{Enter}');
    await vi.waitFor(() => expect(onLogin).toHaveBeenCalledTimes(1));
    expect(host.calls).toEqual([
      { cmd: 'device_profile', args: {} },
      {
        cmd: 'api_call',
        args: {
          method: 'POST',
          path: '/auth/login',
          query: {},
          body: { username: 'zhang', password: ' p w ', deviceId: 'dev-42', deviceName: '前台电脑' },
          token: null,
        },
      },
    ]);
    expect(onLogin.mock.calls[0]?.[0]).toMatchObject({ token: 'tok-1', displayName: '张三' });
    expect(readSession()).toMatchObject({ token: 'tok-1', id: 3 });
  });

  it.each<[string, string, string]>([
    ['blank account', '   ', 'pw'],
    ['empty password', 'zhang', ''],
  ])('keeps the button disabled with a %s', (_name, accountText, passwordText) => {
    const { account, password, submit } = renderLogin();
    fireEvent.change(account, { target: { value: accountText } });
    fireEvent.change(password, { target: { value: passwordText } });
    expect((submit as HTMLButtonElement).disabled).toBe(true);
  });

  it.each<[string, () => unknown, () => unknown, string]>([
    [
      'a 401 shows the backend message',
      () => PROFILE,
      () => {
        throw '401:账号或密码错误';
      },
      '账号或密码错误',
    ],
    ['an answer without token', () => PROFILE, () => ({ employee: { id: 1 } }), '登录失败'],
    [
      'a device profile failure (not an error value)',
      () => {
        throw '设备信息不可用';
      },
      () => ANSWER,
      '登录失败',
    ],
    [
      'a device locked to another computer',
      () => PROFILE,
      () => {
        throw '403:账号已绑定其他电脑';
      },
      '账号已绑定其他电脑',
    ],
  ])('%s', async (_name, profile, answer, message) => {
    installFakeHost({ device_profile: profile, api_call: answer });
    const onLogout = vi.fn();
    window.addEventListener(LOGOUT_EVENT, onLogout);
    try {
      const user = userEvent.setup();
      const { account, password, submit, onLogin } = renderLogin();
      await user.type(account, 'zhang');
      await user.type(password, 'pw');
      await user.click(screen.getByRole('checkbox'));
      await user.click(submit);
      expect(await screen.findByText(message)).toBeTruthy();
      expect(onLogin).not.toHaveBeenCalled();
      expect(onLogout).not.toHaveBeenCalled();
      expect(readSession()).toBeNull();
      expect((submit as HTMLButtonElement).disabled).toBe(false);
    } finally {
      window.removeEventListener(LOGOUT_EVENT, onLogout);
    }
  });

  it('shows the busy text and refuses a second submit while signing in', async () => {
    const pending = deferred();
    const host = installFakeHost({ device_profile: () => PROFILE, api_call: () => pending.promise });
    const user = userEvent.setup();
    const { account, password, submit, onLogin } = renderLogin();
    await user.type(account, 'zhang');
    await user.type(password, 'pw');
    await user.click(screen.getByRole('checkbox'));
    await user.click(submit);
    const busy = await screen.findByRole<HTMLButtonElement>('button', { name: '正在登录…' });
    expect(busy.disabled).toBe(true);
    await user.type(password, '{Enter}');
    pending.resolve(ANSWER);
    await vi.waitFor(() => expect(onLogin).toHaveBeenCalledTimes(1));
    expect(host.apiCalls('/auth/login')).toHaveLength(1);
  });

  it('the legal reader follows the links between the two documents', async () => {
    const user = userEvent.setup();
    renderLogin();
    await user.click(screen.getByRole('button', { name: '《用户协议》' }));
    let reader = screen.getByRole('dialog', { name: '用户协议' });
    expect(reader.getAttribute('aria-modal')).toBe('true');
    expect(reader.contains(document.activeElement)).toBe(true);
    expect(within(reader).getByRole('heading', { level: 1 }).textContent).toBe('骆程CRM 用户协议');
    await user.click(within(reader).getAllByRole('button', { name: '查看隐私政策' })[0]!);
    reader = screen.getByRole('dialog', { name: '隐私政策' });
    expect(within(reader).getByRole('heading', { level: 1 }).textContent).toBe('骆程CRM 隐私政策');
    await user.click(within(reader).getByRole('button', { name: '查看用户协议' }));
    expect(screen.getByRole('dialog', { name: '用户协议' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('gives the reader its text to scroll by keys; Escape closes it and the focus goes back', async () => {
    const user = userEvent.setup();
    renderLogin();
    const link = screen.getByRole('button', { name: '《隐私政策》' });
    await user.click(link);
    expect(document.activeElement).toBe(screen.getByRole('region', { name: '骆程CRM 隐私政策' }));
    await user.click(screen.getByRole('button', { name: '查看用户协议' }));
    expect(document.activeElement).toBe(screen.getByRole('region', { name: '骆程CRM 用户协议' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(link);
  });

  it('keeps the typed fields while a document is open', async () => {
    const user = userEvent.setup();
    const { account } = renderLogin();
    await user.type(account, 'zhang');
    await user.click(screen.getByRole('button', { name: '《隐私政策》' }));
    await user.click(screen.getByRole('button', { name: '关闭' }));
    expect((screen.getByLabelText('账号') as HTMLInputElement).value).toBe('zhang');
  });
});
