import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CARE_KEY } from '../../frame/care';
import { readSession, sessionFromAnswer, writeSession, type Session } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { createUpdateStore, type UpdateStore } from '../../frame/update/store';
import { AccountPage } from './AccountPage';
import { deviceLockFromAnswer } from './model';

const SESSION: Session = sessionFromAnswer({
  token: 'tok',
  employee: { id: 3, username: 'lina', displayName: '李娜', workStatus: 'accepting' },
  deviceLock: { enabled: false, deviceName: '', thisDevice: false },
});
const PROFILE = { id: 'dev-1', name: 'Lina 的 Mac' };

let store: UpdateStore;

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
  store = createUpdateStore();
});

afterEach(() => {
  removeFakeHost();
});

/** Lets every pending host answer and the redraws after it land. */
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const button = (name: string | RegExp) => screen.getByRole<HTMLButtonElement>('button', { name });
const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const card = (title: string) => screen.getByRole('heading', { name: title }).closest('section, form') as HTMLElement;

function WorkScoreBadge({ onOpen }: { onOpen: () => void }) {
  return (
    <button type="button" onClick={onOpen}>
      评分
    </button>
  );
}

function WorkScoreScreen({ onBack }: { onBack: () => void }) {
  return (
    <button type="button" onClick={onBack}>
      评分返回
    </button>
  );
}

interface PageOptions {
  session?: Session;
  onSessionChange?: (session: Session) => void;
  onLogout?: () => void;
}

function page({ session = SESSION, onSessionChange = () => {}, onLogout = () => {} }: PageOptions = {}) {
  return (
    <AccountPage
      session={session}
      onSessionChange={onSessionChange}
      onLogout={onLogout}
      workScoreBadge={WorkScoreBadge}
      workScoreScreen={WorkScoreScreen}
      store={store}
    />
  );
}

function fillPassword(next: string, current = 'old-pass') {
  type('当前密码', current);
  type('新密码（至少 6 位）', next);
  type('确认新密码', next);
}

function fillPin(next = '5678', current = '1234') {
  type('当前锁屏密码', current);
  type('新锁屏密码（4–8 位数字）', next);
  type('确认新锁屏密码', next);
}

describe('profile card', () => {
  it.each<[string, object, string, string, string]>([
    ['an employee at work', {}, '李娜', '账号 lina · 员工', '接单状态：接单中'],
    [
      'a resting manager without a display name',
      { displayName: '', isManager: true, workStatus: 'resting' },
      'lina',
      '账号 lina · 管理组',
      '接单状态：休息中',
    ],
  ])('%s', (_name, patch, heading, account, status) => {
    installFakeHost();
    render(page({ session: { ...SESSION, ...patch } }));
    const profile = screen.getByRole('heading', { name: heading }).closest('section')!;
    expect(within(profile).getByText(account)).toBeTruthy();
    expect(within(profile).getByText(status)).toBeTruthy();
    expect(within(profile).getByRole('button', { name: '评分' })).toBeTruthy();
  });
});

describe('device lock answer', () => {
  it.each<[string, unknown, { enabled: boolean; deviceName: string; thisDevice: boolean }]>([
    [
      'exact true',
      { deviceLock: { enabled: true, thisDevice: true, deviceName: 'Mac' } },
      { enabled: true, deviceName: 'Mac', thisDevice: true },
    ],
    [
      'truthy but not true',
      { deviceLock: { enabled: 1, thisDevice: 'true', deviceName: 7 } },
      { enabled: false, deviceName: '', thisDevice: false },
    ],
    ['missing', {}, { enabled: false, deviceName: '', thisDevice: false }],
  ])('%s', (_name, answer, lock) => {
    expect(deviceLockFromAnswer(answer)).toEqual(lock);
  });
});

describe('device lock switch', () => {
  it('builds on the session current at answer time, stores it, shows an empty name as this computer', async () => {
    const answer = deferred();
    const host = installFakeHost({
      device_profile: () => PROFILE,
      'api_call POST /auth/device-lock': () => answer.promise,
    });
    const onSessionChange = vi.fn();
    const view = render(page({ onSessionChange }));
    expect(within(card('设备锁')).getByText('关闭后，这个账号可以在其他设备登录')).toBeTruthy();

    fireEvent.click(within(card('设备锁')).getByRole('button', { name: '开启' }));
    await settle();
    expect(host.apiCalls('/auth/device-lock')[0]?.args.body).toEqual({
      enabled: true,
      deviceId: 'dev-1',
      deviceName: 'Lina 的 Mac',
    });
    const lockButton = within(card('设备锁')).getByRole<HTMLButtonElement>('button', { name: '开启' });
    expect(lockButton.disabled).toBe(true);

    // The rail's status switch lands while the call runs.
    const resting = { ...SESSION, workStatus: 'resting' };
    view.rerender(page({ session: resting, onSessionChange }));
    answer.resolve({ deviceLock: { enabled: true, deviceName: '', thisDevice: true } });
    await settle();

    const expected = { ...resting, deviceLock: { enabled: true, deviceName: '', thisDevice: true } };
    expect(onSessionChange).toHaveBeenCalledWith(expected);
    expect(readSession()).toEqual(expected);
    view.rerender(page({ session: expected, onSessionChange }));
    expect(within(card('设备锁')).getByText('已绑定 当前电脑')).toBeTruthy();
    expect(within(card('设备锁')).getByRole('button', { name: '关闭' })).toBeTruthy();
  });

  it('a successful retry leaves no failure from the first try', async () => {
    let fail = true;
    installFakeHost({
      device_profile: () => PROFILE,
      'api_call POST /auth/device-lock': () => {
        if (fail) throw '500:';
        return { deviceLock: { enabled: true, deviceName: 'Mac', thisDevice: true } };
      },
    });
    const onSessionChange = vi.fn();
    render(page({ onSessionChange }));
    fireEvent.click(within(card('设备锁')).getByRole('button', { name: '开启' }));
    await settle();
    expect(screen.getByText('设置失败').className).toBe('banner bad');
    expect(onSessionChange).not.toHaveBeenCalled();

    fail = false;
    fireEvent.click(within(card('设备锁')).getByRole('button', { name: '开启' }));
    await settle();
    expect(screen.queryByText('设置失败')).toBeNull();
    expect(onSessionChange).toHaveBeenCalledTimes(1);
  });
});

describe('login password form', () => {
  it.each<[string, string, boolean]>([
    ['5 characters', '12345', false],
    ['5 characters outside the basic plane (10 UTF-16 units)', '𠀀𠀁𠀂𠀃😀', false],
    ['6 characters outside the basic plane', '𠀀𠀁𠀂𠀃😀😁', true],
  ])('new password of %s (%s): saving allowed %s', async (_name, next, allowed) => {
    const host = installFakeHost({ device_profile: () => PROFILE, 'api_call POST /auth/password': () => ({}) });
    render(page());
    fillPassword(next);
    expect(button('保存').disabled).toBe(!allowed);
    // Enter in a field submits the form even past a disabled button.
    fireEvent.submit(card('修改登录密码'));
    await settle();
    expect(host.apiCalls('/auth/password')).toHaveLength(allowed ? 1 : 0);
  });

  it('sends the typed passwords with the device id, then clears the fields and reports success', async () => {
    const host = installFakeHost({ device_profile: () => PROFILE, 'api_call POST /auth/password': () => ({}) });
    render(page());
    fillPassword(' new pass ', ' old ');
    fireEvent.click(button('保存'));
    await settle();
    expect(host.apiCalls('/auth/password')[0]?.args.body).toEqual({
      oldPassword: ' old ',
      newPassword: ' new pass ',
      deviceId: 'dev-1',
    });
    // A success reads in the success colours, not the warning ones.
    expect(screen.getByText('密码已更新').className).toBe('banner ok');
    expect(screen.getByPlaceholderText<HTMLInputElement>('当前密码').value).toBe('');
    expect(screen.getByPlaceholderText<HTMLInputElement>('新密码（至少 6 位）').value).toBe('');
  });
});

describe('lock PIN form', () => {
  it('changes the PIN, clears the fields and reports success', async () => {
    const host = installFakeHost({ 'api_call POST /auth/desktop-lock/change': () => ({}) });
    render(page());
    const save = button('保存锁屏密码');
    fillPin('567');
    expect(save.disabled).toBe(true);
    fillPin('5678');
    fireEvent.click(save);
    await settle();
    expect(host.apiCalls('/auth/desktop-lock/change')[0]?.args.body).toEqual({ oldPin: '1234', newPin: '5678' });
    expect(screen.getByText('锁屏密码已更新').className).toBe('banner ok');
    expect(screen.getByPlaceholderText<HTMLInputElement>('新锁屏密码（4–8 位数字）').value).toBe('');
  });

  it.each<[string, string]>([
    ['400:当前锁屏密码不对', '当前锁屏密码不对'],
    ['500:', '修改失败'],
  ])('a failure %j shows %j in the banner of the password card', async (hostError, shown) => {
    installFakeHost({
      'api_call POST /auth/desktop-lock/change': () => {
        throw hostError;
      },
    });
    render(page());
    fillPin();
    fireEvent.click(button('保存锁屏密码'));
    await settle();
    const banner = within(card('修改登录密码')).getByText(shown);
    expect(banner.className).toBe('banner bad');
  });
});

describe('every backend action runs once at a time', () => {
  const unanswered: HostReply = () => new Promise(() => {});
  it.each<[string, string, () => void, () => void]>([
    [
      'device lock',
      '/auth/device-lock',
      () => {},
      () => fireEvent.click(within(card('设备锁')).getByRole('button', { name: '开启' })),
    ],
    ['lock PIN', '/auth/desktop-lock/change', () => fillPin(), () => fireEvent.submit(card('修改锁屏密码'))],
    ['password', '/auth/password', () => fillPassword('secret1'), () => fireEvent.submit(card('修改登录密码'))],
  ])('%s: a second press while the first runs sends nothing', async (_name, path, fill, press) => {
    const host = installFakeHost({ device_profile: () => PROFILE, api_call: unanswered });
    render(page());
    fill();
    press();
    press();
    await settle();
    press();
    await settle();
    expect(host.apiCalls(path)).toHaveLength(1);
  });
});

describe('care mode card', () => {
  it('starts from the stored preference and switches it', () => {
    installFakeHost();
    localStorage.setItem(CARE_KEY, '1');
    render(page());
    const care = card('字号加大');
    expect(within(care).getByText('字号已加大，适合长时间看单')).toBeTruthy();
    fireEvent.click(within(care).getByRole('button', { name: '关闭' }));
    expect(within(care).getByText('标准字号。打开后整页再大一档')).toBeTruthy();
    expect(within(care).getByRole('button', { name: '打开' })).toBeTruthy();
    expect(localStorage.getItem(CARE_KEY)).toBe('0');
    expect(document.documentElement.getAttribute('data-care')).toBe('0');
  });
});

describe('system notification card', () => {
  // The web view's notifications as far as the card uses them.
  class FakeNotification {
    static permission: NotificationPermission = 'default';
    static answer: NotificationPermission = 'granted';
    static requestPermission = vi.fn(async () => {
      FakeNotification.permission = FakeNotification.answer;
      return FakeNotification.answer;
    });
  }

  beforeEach(() => {
    FakeNotification.requestPermission.mockClear();
    vi.stubGlobal('Notification', FakeNotification);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('shows notifications allowed, with nothing to ask', () => {
    FakeNotification.permission = 'granted';
    installFakeHost();
    render(page());
    const notify = card('系统通知');
    expect(within(notify).getByText('已允许')).toBeTruthy();
    expect(within(notify).queryByRole('button')).toBeNull();
  });

  it.each<[string, NotificationPermission, string, boolean]>([
    ['allowed this time', 'granted', '已允许', false],
    ['refused again', 'denied', '未允许', true],
  ])('after 不允许 the host forgets it and the user is asked again: %s', async (_name, answer, line, askAgain) => {
    FakeNotification.permission = 'denied';
    FakeNotification.answer = answer;
    const host = installFakeHost({ forget_notification_refusal: () => true });
    render(page());
    const notify = card('系统通知');
    expect(within(notify).getByText('未允许')).toBeTruthy();
    fireEvent.click(within(notify).getByRole('button', { name: '重新询问' }));
    await settle();
    expect(host.calls.filter((c) => c.cmd === 'forget_notification_refusal')).toHaveLength(1);
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(1);
    expect(within(notify).getByText(line)).toBeTruthy();
    expect(within(notify).queryByRole('button', { name: '重新询问' }) !== null).toBe(askAgain);
  });
});

describe('update card', () => {
  it('checks by hand, greys the button meanwhile and shows a failure in the bad colour', async () => {
    const check = deferred();
    installFakeHost({ app_version: () => ({ code: 10, name: '0.1.9' }), check_app_update: () => check.promise });
    render(page());
    await settle();
    const update = card('检查更新');
    expect(within(update).getByText('当前 0.1.9')).toBeTruthy();
    fireEvent.click(within(update).getByRole('button', { name: '检查' }));
    expect(within(update).getByRole<HTMLButtonElement>('button', { name: '检查中' }).disabled).toBe(true);
    expect(within(update).getByText('正在检查…')).toBeTruthy();
    check.reject('');
    await settle();
    expect(within(update).getByText('暂时无法检查更新').className).toContain('bad-text');
    expect(within(update).getByRole<HTMLButtonElement>('button', { name: '检查' }).disabled).toBe(false);
  });
});

describe('work score', () => {
  it.each<[string, string | RegExp]>([
    ['the badge', '评分'],
    ['the card', /^工作评分/],
  ])('opened from %s, it takes the whole page; its back returns with the version line', async (_name, opener) => {
    installFakeHost({ app_version: () => ({ code: 10, name: '0.1.9' }) });
    render(page());
    await settle();
    fireEvent.click(button(opener));
    expect(screen.queryByRole('heading', { name: '我的' })).toBeNull();
    fireEvent.click(button('评分返回'));
    await settle();
    expect(screen.getByRole('heading', { name: '我的' })).toBeTruthy();
    expect(within(card('检查更新')).getByText('当前 0.1.9')).toBeTruthy();
  });
});

describe('bottom row', () => {
  it.each<[string]>([['用户协议'], ['隐私政策']])('"%s" opens the reader on that document', (name) => {
    installFakeHost();
    render(page());
    fireEvent.click(button(name));
    const reader = screen.getByRole('dialog', { name });
    fireEvent.click(within(reader).getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"退出登录" calls the logout action', () => {
    installFakeHost();
    const onLogout = vi.fn();
    render(page({ onLogout }));
    fireEvent.click(button('退出登录'));
    expect(onLogout).toHaveBeenCalledTimes(1);
  });
});
