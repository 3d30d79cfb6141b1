import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MANUAL_LOCK_EVENT } from '../api';
import { sessionFromAnswer, writeSession, type Session } from '../session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../testHost';
import { LockScreen } from './LockScreen';
import { ACTIVITY_EVENTS, checkPin, IDLE_MS, pinDigits } from './pin';

const SESSION: Session = sessionFromAnswer({
  token: 'tok-a',
  employee: { id: 5, username: 'wang', displayName: '王五' },
});

const HAS_PIN = { 'api_call GET /auth/desktop-lock': () => ({ desktopLockSet: true }) };

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

/** Lets pending host answers and React updates land, optionally moving the clock. */
const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

function renderLock(replies: Record<string, HostReply>, session: Session = SESSION) {
  const host = installFakeHost(replies);
  const onLogout = vi.fn();
  const view = render(
    <LockScreen session={session} onLogout={onLogout}>
      <div data-testid="pane">shell</div>
    </LockScreen>,
  );
  return { host, onLogout, view };
}

const lockedTitle = () => screen.queryByText('已锁屏');
const typeInto = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });

describe('PIN rules', () => {
  it.each<[string, string]>([
    ['12a3', '123'],
    ['123456789', '12345678'],
    [' 12 34 ', '1234'],
    ['abc', ''],
  ])('a PIN field keeps %j as %j', (typed, kept) => {
    expect(pinDigits(typed)).toBe(kept);
  });

  it.each<[string, boolean]>([
    ['0000', true],
    ['00000000', true],
    [' 1234 ', true],
    ['123', false],
    ['123456789', false],
    ['12a4', false],
    ['', false],
  ])('checkPin(%j) valid: %s', (pin, valid) => {
    expect(checkPin(pin)).toBe(valid ? null : '锁屏密码需要 4–8 位数字');
  });

  it('the field itself drops non-digits and a ninth digit', async () => {
    renderLock(HAS_PIN);
    await advance();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    const field = screen.getByPlaceholderText<HTMLInputElement>('锁屏密码');
    expect(field.type).toBe('password');
    expect(field.inputMode).toBe('numeric');
    fireEvent.change(field, { target: { value: '12a3' } });
    expect(field.value).toBe('123');
    fireEvent.change(field, { target: { value: '123456789' } });
    expect(field.value).toBe('12345678');
  });
});

describe('idle lock', () => {
  it('locks after 300 s without activity, and unlocking starts a fresh 300 s', async () => {
    const { host } = renderLock({ ...HAS_PIN, 'api_call POST /auth/desktop-lock/verify': () => ({}) });
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(host.apiCalls('/auth/desktop-lock')[0]?.args.token).toBe('tok-a');
    await advance(IDLE_MS - 1);
    expect(lockedTitle()).toBeNull();
    await advance(1);
    expect(lockedTitle()).not.toBeNull();
    // Activity while locked does not matter; unlocking restarts the count.
    typeInto('锁屏密码', '2468');
    fireEvent.click(screen.getByRole('button', { name: '解锁' }));
    await advance();
    expect(lockedTitle()).toBeNull();
    expect(host.apiCalls('/auth/desktop-lock/verify')[0]?.args.body).toEqual({ pin: '2468' });
    await advance(IDLE_MS - 1);
    expect(lockedTitle()).toBeNull();
    await advance(1);
    expect(lockedTitle()).not.toBeNull();
  });

  it.each(ACTIVITY_EVENTS)('a %s event restarts the timer', async (name) => {
    renderLock(HAS_PIN);
    await advance(); // the PIN status lands and the timer starts
    await advance(200_000);
    act(() => {
      window.dispatchEvent(new Event(name));
    });
    await advance(IDLE_MS - 1);
    expect(lockedTitle()).toBeNull();
    await advance(1);
    expect(lockedTitle()).not.toBeNull();
  });

  it('scrolling inside a pane counts as activity', async () => {
    renderLock(HAS_PIN);
    await advance(); // the PIN status lands and the timer starts
    await advance(200_000);
    fireEvent.scroll(screen.getByTestId('pane'));
    await advance(IDLE_MS - 1);
    expect(lockedTitle()).toBeNull();
    await advance(1);
    expect(lockedTitle()).not.toBeNull();
  });

  it('manual lock works once a PIN is known, and not while loading', async () => {
    const status = deferred();
    renderLock({ 'api_call GET /auth/desktop-lock': () => status.promise });
    await advance();
    expect(screen.getByText('加载中…')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    status.resolve({ desktopLockSet: true });
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    expect(lockedTitle()).not.toBeNull();
  });
});

describe('setup', () => {
  it.each<[string, HostReply]>([
    ['no PIN yet', () => ({ desktopLockSet: false })],
    ['a flag that is not exactly true', () => ({ desktopLockSet: 'true' })],
    [
      'a failed status call',
      () => {
        throw '0:网络不可用';
      },
    ],
  ])('%s shows the setup dialog, which neither locks nor idles', async (_name, status) => {
    renderLock({ 'api_call GET /auth/desktop-lock': status });
    await advance();
    expect(screen.getByText('设置锁屏密码')).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    await advance(IDLE_MS * 2);
    expect(screen.getByText('设置锁屏密码')).toBeTruthy();
    expect(lockedTitle()).toBeNull();
  });

  it('checks the repeat, then sets the PIN and opens the window', async () => {
    const { host } = renderLock({
      'api_call GET /auth/desktop-lock': () => ({ desktopLockSet: false }),
      'api_call POST /auth/desktop-lock': () => ({}),
    });
    await advance();
    const save = screen.getByRole<HTMLButtonElement>('button', { name: '保存并进入' });
    typeInto('锁屏密码（4–8 位数字）', '123');
    expect(save.disabled).toBe(true);
    typeInto('锁屏密码（4–8 位数字）', '0000');
    typeInto('再输入一次', '0001');
    fireEvent.click(save);
    await advance();
    expect(screen.getByText('两次密码不一致')).toBeTruthy();
    expect(host.apiCalls('/auth/desktop-lock').filter((c) => c.args.method === 'POST')).toEqual([]);
    typeInto('再输入一次', '0000');
    fireEvent.click(save);
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(host.apiCalls('/auth/desktop-lock')[1]?.args).toMatchObject({ method: 'POST', body: { pin: '0000' } });
    await advance(IDLE_MS);
    expect(lockedTitle()).not.toBeNull();
  });

  it('shows the backend message, or 设置失败 for a non-error failure', async () => {
    let failure: unknown = '409:已设置过锁屏密码';
    renderLock({
      'api_call GET /auth/desktop-lock': () => ({ desktopLockSet: false }),
      'api_call POST /auth/desktop-lock': () => {
        throw failure;
      },
    });
    await advance();
    typeInto('锁屏密码（4–8 位数字）', '1234');
    typeInto('再输入一次', '1234');
    fireEvent.click(screen.getByRole('button', { name: '保存并进入' }));
    await advance();
    expect(screen.getByText('已设置过锁屏密码')).toBeTruthy();
    failure = '500:';
    fireEvent.click(screen.getByRole('button', { name: '保存并进入' }));
    await advance();
    expect(screen.getByText('设置失败')).toBeTruthy();
  });

  it.each<[string, HostReply]>([
    ['the status answers on the second ask', () => ({ desktopLockSet: true })],
    [
      'the status keeps failing',
      () => {
        throw '0:网络不可用';
      },
    ],
  ])('a PIN that already exists leads to the lock dialog when %s', async (_name, secondStatus) => {
    let statusCalls = 0;
    const { host } = renderLock({
      'api_call GET /auth/desktop-lock': (args) => {
        statusCalls += 1;
        if (statusCalls === 1) throw '0:网络不可用';
        return secondStatus(args);
      },
      'api_call POST /auth/desktop-lock': () => {
        throw '409:已经设置过锁屏密码，请用修改或重置';
      },
      'api_call POST /auth/desktop-lock/verify': (args) => {
        if ((args.body as { pin: string }).pin !== '2468') throw '400:锁屏密码不对';
        return {};
      },
    });
    await advance();
    typeInto('锁屏密码（4–8 位数字）', '1357');
    typeInto('再输入一次', '1357');
    fireEvent.click(screen.getByRole('button', { name: '保存并进入' }));
    await advance();
    expect(screen.queryByText('设置锁屏密码')).toBeNull();
    expect(lockedTitle()).not.toBeNull();
    expect(screen.getByText('忘记锁屏密码')).toBeTruthy();
    typeInto('锁屏密码', '2468');
    fireEvent.click(screen.getByRole('button', { name: '解锁' }));
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    // Only the one refused set call: nothing replaced the PIN.
    expect(host.apiCalls('/auth/desktop-lock').filter((c) => c.args.method === 'POST')).toHaveLength(1);
  });
});

describe('unlock and reset', () => {
  async function lockedWith(replies: Record<string, HostReply>) {
    const rendered = renderLock({ ...HAS_PIN, ...replies });
    await advance();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    return rendered;
  }

  it.each<[string, unknown, string]>([
    ['the backend says the PIN is wrong', '403:锁屏密码不对', '锁屏密码不对'],
    ['a message mentioning 400', '0:HTTP 400', '锁屏密码不对'],
    ['a network text', '0:网络连接失败', '网络连接失败'],
    ['an empty message', '502:', '验证失败'],
  ])('%s', async (_name, failure, shown) => {
    await lockedWith({
      'api_call POST /auth/desktop-lock/verify': () => {
        throw failure;
      },
    });
    expect(screen.getByText('王五 · 输入锁屏密码继续')).toBeTruthy();
    typeInto('锁屏密码', '1111');
    fireEvent.click(screen.getByRole('button', { name: '解锁' }));
    await advance();
    expect(screen.getByText(shown)).toBeTruthy();
    expect(lockedTitle()).not.toBeNull();
  });

  it('resets the PIN with the login password as typed', async () => {
    const { host } = await lockedWith({ 'api_call POST /auth/desktop-lock/reset': () => ({}) });
    typeInto('锁屏密码', '99');
    fireEvent.click(screen.getByRole('button', { name: '忘记锁屏密码' }));
    expect(screen.getByText('重置锁屏密码')).toBeTruthy();
    const save = screen.getByRole<HTMLButtonElement>('button', { name: '保存' });
    typeInto('新锁屏密码（4–8 位数字）', '5678');
    expect(save.disabled).toBe(true);
    typeInto('登录密码', ' secret ');
    typeInto('确认新锁屏密码', '5679');
    fireEvent.click(save);
    await advance();
    expect(screen.getByText('两次新锁屏密码不一致')).toBeTruthy();
    typeInto('确认新锁屏密码', '5678');
    fireEvent.click(save);
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(host.apiCalls('/auth/desktop-lock/reset')).toEqual([
      {
        cmd: 'api_call',
        args: expect.objectContaining({ body: { loginPassword: ' secret ', newPin: '5678' } }),
      },
    ]);
    // The next lock starts in unlock mode with empty fields.
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    expect(screen.getByPlaceholderText<HTMLInputElement>('锁屏密码').value).toBe('');
  });

  it('logout leaves through the given action', async () => {
    const { onLogout } = await lockedWith({});
    fireEvent.click(screen.getByRole('button', { name: '退出登录' }));
    expect(onLogout).toHaveBeenCalledTimes(1);
  });

  it('takes the focus from the shell, keeps Tab inside and gives the focus back on unlocking', async () => {
    installFakeHost({ ...HAS_PIN, 'api_call POST /auth/desktop-lock/verify': () => ({}) });
    render(
      <LockScreen session={SESSION} onLogout={() => {}}>
        <button type="button">锁屏</button>
      </LockScreen>,
    );
    await advance();
    const lockButton = screen.getByRole('button', { name: '锁屏' });
    lockButton.focus();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    const field = screen.getByPlaceholderText('锁屏密码');
    expect(document.activeElement).toBe(field);
    expect(screen.getByRole('dialog', { name: '已锁屏' })).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('button', { name: '退出登录' }), { key: 'Tab' });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'Tab', shiftKey: true });
    expect(document.activeElement?.textContent).toBe('退出登录');
    typeInto('锁屏密码', '2468');
    fireEvent.click(screen.getByRole('button', { name: '解锁' }));
    await advance();
    expect(lockedTitle()).toBeNull();
    expect(document.activeElement).toBe(lockButton);
  });

  it('Escape and a press on the backdrop do not close the lock', async () => {
    await lockedWith({});
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(document.querySelector('.lock-back')!);
    expect(lockedTitle()).not.toBeNull();
  });
});

describe('session changes', () => {
  it('a new session reloads the status, opens unlocked and ignores the old answer', async () => {
    const first = deferred();
    const second = deferred();
    const answers = [first, second];
    const { view } = renderLock({ 'api_call GET /auth/desktop-lock': () => answers.shift()!.promise });
    await advance();
    const next = { ...SESSION, token: 'tok-b' };
    view.rerender(
      <LockScreen session={next} onLogout={() => {}}>
        <div />
      </LockScreen>,
    );
    second.resolve({ desktopLockSet: true });
    await advance();
    first.resolve({ desktopLockSet: false });
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a lock does not survive a new login', async () => {
    const { view } = renderLock(HAS_PIN);
    await advance();
    act(() => {
      window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
    });
    expect(lockedTitle()).not.toBeNull();
    view.rerender(
      <LockScreen session={{ ...SESSION, token: 'tok-c' }} onLogout={() => {}}>
        <div />
      </LockScreen>,
    );
    expect(screen.getByText('加载中…')).toBeTruthy();
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
