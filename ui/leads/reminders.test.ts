import ICAL from 'ical.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chinaTime } from '../frame/helpers';
import type { HostReply } from '../frame/testHost';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every expectation below must hold in both. The clock is fake throughout:
// it starts at 2026-05-01 10:00:00 in UTC+8 and moves only when a test says.

const NOW = Date.UTC(2026, 4, 1, 2, 0, 0);
const MINUTE = 60 * 1000;
const KEY = 'kr.desktop.reminders';

type Reminders = typeof import('./reminders');
let reminders: Reminders;
// Imported afresh with the module, so that both talk to the same bridge.
let testHost: typeof import('../frame/testHost');

interface Shown {
  title: string;
  body?: string;
  tag?: string;
  at: number;
}

// The web view's notifications, as far as reminders use them.
class FakeNotification {
  static permission: NotificationPermission = 'granted';
  static answer: NotificationPermission = 'granted';
  static shown: Shown[] = [];
  static requestPermission = vi.fn(async () => {
    FakeNotification.permission = FakeNotification.answer;
    return FakeNotification.answer;
  });
  constructor(title: string, options: NotificationOptions = {}) {
    FakeNotification.shown.push({ title, body: options.body, tag: options.tag, at: Date.now() });
  }
}

function usePermission(permission: NotificationPermission, answer: NotificationPermission = permission) {
  FakeNotification.permission = permission;
  FakeNotification.answer = answer;
}

const shownTags = () => FakeNotification.shown.map((n) => n.tag);
const storedKeys = () => reminders.readReminders().map((r) => r.key);

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  usePermission('granted');
  FakeNotification.shown = [];
  FakeNotification.requestPermission.mockClear();
  vi.stubGlobal('Notification', FakeNotification);
  // Each test gets the module afresh: no timers left over from another test.
  vi.resetModules();
  reminders = await import('./reminders');
  testHost = await import('../frame/testHost');
});

afterEach(() => {
  testHost.removeFakeHost();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('scheduling', () => {
  // Feedback given at 10:00 UTC+8; the reminder is due 30 minutes before the time.
  it.each<[string, string, number | null]>([
    ['10:20: the reminder time is 10 minutes past', '2026-05-01 10:20', null],
    ['10:31: fires at 10:01', '2026-05-01 10:31', NOW + MINUTE],
    ['10:29:30: 30 s past, fires a second from now', '2026-05-01 10:29:30', NOW + 1000],
    ['10:29:00: exactly a minute past still fires', '2026-05-01 10:29:00', NOW + 1000],
    ['10:28:59: just over a minute past', '2026-05-01 10:28:59', null],
    ['a "T" text with a trailing Z is still UTC+8', '2026-05-01T10:31:00.000Z', NOW + MINUTE],
    ['tomorrow', '2026-05-02 09:00', NOW + 23 * 60 * MINUTE - 30 * MINUTE],
    ['a date alone', '2026-05-01', null],
    ['garbage', 'soon', null],
  ])('%s', async (_name, when, fireAt) => {
    usePermission('default', 'granted');
    const outcome = await reminders.scheduleLeadReminder(7, '张三物流', when, '', '');
    if (fireAt === null) {
      // Nothing stored, so nothing to promise and nobody to ask.
      expect(outcome).toBe('none');
      expect(FakeNotification.requestPermission).not.toHaveBeenCalled();
      expect(localStorage.getItem(KEY)).toBeNull();
      return;
    }
    expect(outcome).toBe('armed');
    expect(reminders.readReminders()).toEqual([
      { key: `lead:7:${when}`, title: '约定发货 · 张三物流', body: when, at: when, fireAt },
    ]);
    vi.advanceTimersByTime(fireAt - NOW - 1);
    expect(FakeNotification.shown).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(FakeNotification.shown).toEqual([{ title: '约定发货 · 张三物流', body: when, tag: `lead:7:${when}`, at: fireAt }]);
    expect(reminders.readReminders()).toEqual([]);
  });

  it.each<[string, () => Promise<unknown>, { key: string; title: string; body: string }]>([
    [
      'lead with blanks around name and note',
      () => reminders.scheduleLeadReminder(7, '  张三物流 ', '2026-05-01 11:00', ' 带尾板, 9.6米 ', ' 回访 '),
      { key: 'lead:7:2026-05-01 11:00', title: '回访 · 张三物流', body: '2026-05-01 11:00 · 带尾板, 9.6米' },
    ],
    [
      'lead without name, label or note',
      () => reminders.scheduleLeadReminder('9', ' ', '2026-05-01 11:00', '  ', ''),
      { key: 'lead:9:2026-05-01 11:00', title: '约定发货 · 货主', body: '2026-05-01 11:00' },
    ],
    [
      'contact appointment without name',
      () => reminders.scheduleAppointmentReminder(12, '', '拜访', '2026-05-01 11:00', '带合同'),
      { key: 'contact:12:2026-05-01 11:00', title: '拜访 · 联系人', body: '2026-05-01 11:00 · 带合同' },
    ],
  ])('texts of a %s', async (_name, schedule, expected) => {
    await schedule();
    expect(reminders.readReminders()).toMatchObject([expected]);
  });

  it.each<[string, NotificationPermission | 'none', NotificationPermission, boolean, number]>([
    ['no notifications in the web view', 'none', 'granted', false, 0],
    ['already granted', 'granted', 'granted', true, 0],
    ['already denied', 'denied', 'granted', false, 0],
    ['undecided, then granted', 'default', 'granted', true, 1],
    ['undecided, then denied', 'default', 'denied', false, 1],
  ])('%s: stores anyway and answers the permission', async (_name, permission, answer, allowed, asked) => {
    if (permission === 'none') vi.stubGlobal('Notification', undefined);
    else usePermission(permission, answer);

    await expect(reminders.scheduleLeadReminder(7, 'A', '2026-05-01 10:40', '', '')).resolves.toBe(
      allowed ? 'armed' : 'not_allowed',
    );
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(asked);
    expect(storedKeys()).toEqual(['lead:7:2026-05-01 10:40']);

    vi.advanceTimersByTime(10 * MINUTE);
    expect(FakeNotification.shown).toHaveLength(allowed ? 1 : 0);
    expect(storedKeys()).toEqual([]);
  });

  it('the same lead at the same time replaces its reminder; another time adds one', async () => {
    await reminders.scheduleLeadReminder(7, 'A', '2026-05-01 10:40', 'first', '');
    await reminders.scheduleLeadReminder(7, 'A', '2026-05-01 10:40', 'second', '');
    await reminders.scheduleLeadReminder(7, 'A', '2026-05-01 10:50', '', '');
    expect(reminders.readReminders().map((r) => r.body)).toEqual(['2026-05-01 10:40 · second', '2026-05-01 10:50']);

    vi.advanceTimersByTime(30 * MINUTE);
    // The replaced reminder's timer is gone too: one notification per key.
    expect(FakeNotification.shown.map((n) => n.body)).toEqual(['2026-05-01 10:40 · second', '2026-05-01 10:50']);
  });

  it('waits past the longest timer in steps and notifies at the time', async () => {
    const setTimeoutSpy = vi.spyOn(globalThis, 'setTimeout');
    // Local-storage writes queue zero-delay storage events of their own.
    const waits = () => setTimeoutSpy.mock.calls.map((c) => c[1]).filter((ms) => ms !== 0);
    const fireAt = NOW + 30 * 24 * 60 * MINUTE;
    await reminders.scheduleLeadReminder(7, 'A', chinaTime(fireAt + 30 * MINUTE), '', '');
    expect(waits()).toEqual([2_147_000_000]);

    vi.advanceTimersByTime(2_147_000_000);
    expect(FakeNotification.shown).toEqual([]);
    expect(waits()).toEqual([2_147_000_000, fireAt - NOW - 2_147_000_000]);

    vi.advanceTimersByTime(fireAt - Date.now() - 1);
    expect(FakeNotification.shown).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(FakeNotification.shown).toMatchObject([{ tag: expect.stringMatching(/^lead:7:/), at: fireAt }]);
  });
});

describe('cancelling a contact appointment', () => {
  it('drops its reminders only, by the whole id', async () => {
    await reminders.scheduleAppointmentReminder(12, 'A', '拜访', '2026-05-01 10:40', '');
    await reminders.scheduleAppointmentReminder(12, 'A', '拜访', '2026-05-01 11:40', '');
    await reminders.scheduleAppointmentReminder(123, 'B', '拜访', '2026-05-01 10:40', '');
    await reminders.scheduleLeadReminder(12, 'C', '2026-05-01 10:40', '', '');

    reminders.cancelAppointmentReminders(12);
    expect(storedKeys()).toEqual(['contact:123:2026-05-01 10:40', 'lead:12:2026-05-01 10:40']);

    vi.advanceTimersByTime(2 * 60 * MINUTE);
    expect(shownTags()).toEqual(['contact:123:2026-05-01 10:40', 'lead:12:2026-05-01 10:40']);
  });
});

describe('the store', () => {
  const valid = { key: 'lead:1:2026-05-01 11:00', title: 't', body: 'b', at: '2026-05-01 11:00', fireAt: NOW + MINUTE };

  it.each<[string, string | null, string[]]>([
    ['missing', null, []],
    ['not JSON', '[{"key":', []],
    ['an object', JSON.stringify(valid), []],
    ['a text', '"lead:1"', []],
    [
      'an array with broken entries',
      JSON.stringify([1, null, 'x', [valid], { key: 2, fireAt: NOW }, { key: 'k', fireAt: String(NOW) }, valid]),
      [valid.key],
    ],
  ])('%s reads as what it holds, and the next write replaces it', async (_name, stored, keys) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(storedKeys()).toEqual(keys);

    await reminders.rearmReminders();
    await reminders.scheduleLeadReminder(8, 'A', '2026-05-01 10:40', '', '');
    const written: unknown = JSON.parse(localStorage.getItem(KEY) ?? '');
    expect((written as { key: string }[]).map((r) => r.key)).toEqual([...keys, 'lead:8:2026-05-01 10:40']);
  });
});

describe('at start', () => {
  const stored = (key: string, fireAt: number) => ({ key, title: key, body: '', at: '', fireAt });

  it.each<[string, number, boolean]>([
    ['30 s late notifies at once', 30_000, true],
    ['59 s late notifies at once', 59_000, true],
    ['a minute late is dropped', 60_000, false],
    ['2 min late is dropped silently', 2 * MINUTE, false],
  ])('%s; the rest are armed again', async (_name, late, notified) => {
    localStorage.setItem(KEY, JSON.stringify([stored('late', NOW - late), stored('later', NOW + 5 * MINUTE)]));

    await reminders.rearmReminders();
    expect(shownTags()).toEqual(notified ? ['late'] : []);
    expect(storedKeys()).toEqual(['later']);

    vi.advanceTimersByTime(5 * MINUTE);
    expect(shownTags()).toEqual(notified ? ['late', 'later'] : ['later']);
    expect(storedKeys()).toEqual([]);
  });

  it.each<[string, NotificationPermission, NotificationPermission, number, number]>([
    ['undecided users are asked, and an allowed due reminder still shows', 'default', 'granted', 1, 1],
    ['undecided users who refuse see nothing', 'default', 'denied', 1, 0],
    ['a refusal is not asked again', 'denied', 'granted', 0, 0],
  ])('%s', async (_name, permission, answer, asked, shown) => {
    usePermission(permission, answer);
    localStorage.setItem(KEY, JSON.stringify([stored('due', NOW - 30_000)]));

    await reminders.rearmReminders();
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(asked);
    expect(FakeNotification.shown).toHaveLength(shown);
    expect(storedKeys()).toEqual([]);
  });

  it('a question the web view refused to put without a gesture is asked at the first click, once', async () => {
    usePermission('default', 'granted');
    // Outside a user gesture the web view answers "denied" and asks nobody.
    FakeNotification.requestPermission.mockImplementationOnce(async () => 'denied');

    await reminders.rearmReminders();
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(1);
    expect(FakeNotification.permission).toBe('default');

    document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true }));
    await vi.waitFor(() => expect(FakeNotification.permission).toBe('granted'));
    document.body.click();
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(2);
  });
});

describe('asking for notifications again', () => {
  it.each<[string, NotificationPermission | 'none', boolean, NotificationPermission, string[], boolean]>([
    ['a refusal kept by the host is forgotten, then the user is asked', 'denied', true, 'granted', ['forget', 'ask'], true],
    ['refused once more', 'denied', true, 'denied', ['forget', 'ask'], false],
    ['undecided', 'default', true, 'granted', ['forget', 'ask'], true],
    ['outside the desktop window the question is still put', 'denied', false, 'granted', ['ask'], true],
    ['already allowed: nothing to do', 'granted', true, 'granted', [], true],
    ['no notifications in the web view', 'none', true, 'granted', [], false],
  ])('%s', async (_name, permission, host, answer, steps, allowed) => {
    const order: string[] = [];
    if (permission === 'none') vi.stubGlobal('Notification', undefined);
    else usePermission(permission, answer);
    FakeNotification.requestPermission.mockImplementationOnce(async () => {
      order.push('ask');
      FakeNotification.permission = answer;
      return answer;
    });
    if (host) {
      testHost.installFakeHost({
        forget_notification_refusal: () => {
          order.push('forget');
          return true;
        },
      });
    }
    await expect(reminders.askNotificationsAgain()).resolves.toBe(allowed);
    expect(order).toEqual(steps);
    expect(reminders.notificationState()).toBe(permission === 'none' ? 'unsupported' : allowed ? 'allowed' : 'not_allowed');
  });
});

describe('calendar file', () => {
  const saves = () => testHost.installFakeHost({ save_download: (args) => args.fileName }).calls;

  it('hands the appointment to the host to save in the downloads folder', async () => {
    const calls = saves();
    await expect(reminders.downloadCalendarFile('约定发货 · 张三/李四', '2026-05-01 10:20', '带尾板, 9.6米')).resolves.toBe(
      'saved',
    );
    expect(calls.map((c) => c.cmd)).toEqual(['save_download']);
    expect(calls[0]?.args.fileName).toBe('约定发货 · 张三_李四.ics');
    const event = new ICAL.Component(ICAL.parse(String(calls[0]?.args.contents))).getFirstSubcomponent('vevent')!;
    expect((event.getFirstPropertyValue('dtstart') as ICAL.Time).toUnixTime() * 1000).toBe(NOW + 20 * MINUTE);
    expect(event.getFirstPropertyValue('summary')).toBe('约定发货 · 张三/李四');
    expect(event.getFirstPropertyValue('description')).toBe('带尾板, 9.6米');
  });

  it.each<[string, HostReply | null]>([
    ['the host could not save it', () => {
      throw '保存失败';
    }],
    ['outside the desktop window', null],
  ])('a file not saved says so: %s', async (_name, reply) => {
    if (reply) testHost.installFakeHost({ save_download: reply });
    await expect(reminders.downloadCalendarFile('拜访 · 联系人', '2026-05-01 10:20')).resolves.toBe('failed');
  });

  it.each<[string, string]>([
    ['a time that does not read', '2026-05-01'],
    ['a time already past', '2026-05-01 09:59:59'],
    ['the very second', '2026-05-01 10:00:00'],
  ])('%s makes no file', async (_name, when) => {
    const calls = saves();
    await expect(reminders.downloadCalendarFile('拜访 · 联系人', when)).resolves.toBe('none');
    expect(calls).toEqual([]);
  });
});

describe('success texts', () => {
  it.each<[string, 'armed' | 'not_allowed' | 'none', 'saved' | 'failed' | 'none', string]>([
    ['reminder and file', 'armed', 'saved', '已记下预约，到点前 30 分钟本机提醒；日历文件已下载'],
    ['notifications refused', 'not_allowed', 'saved', '已记下预约。请允许通知后，到点前才会本机提醒'],
    ['too late for a reminder, file saved', 'none', 'saved', '已记下预约；日历文件已下载'],
    ['neither: the time has passed', 'none', 'none', '已记下预约'],
    ['a file that failed is not claimed', 'armed', 'failed', '已记下预约，到点前 30 分钟本机提醒'],
  ])('%s', (_name, reminder, calendar, text) => {
    expect(reminders.reminderSuccessText('已记下预约', reminder, calendar)).toBe(text);
  });
});

describe('due appointments already shown', () => {
  // 23:59:59 on 1 May in UTC+8 is still 1 May on either test machine; one
  // second later it is 2 May in UTC+8 only.
  const LAST_SECOND = Date.UTC(2026, 4, 1, 15, 59, 59);

  it('keeps one list per UTC+8 day, first additions first', () => {
    reminders.markDueSeen(5, LAST_SECOND);
    reminders.markDueSeen(3, LAST_SECOND);
    reminders.markDueSeen(5, LAST_SECOND);
    expect(localStorage.getItem('kr.desktop.due.2026-05-01')).toBe('[5,3]');
    expect(reminders.readDueSeen(LAST_SECOND)).toEqual([5, 3]);

    const nextDay = LAST_SECOND + 1000;
    expect(reminders.dueSeenKey(nextDay)).toBe('kr.desktop.due.2026-05-02');
    expect(reminders.readDueSeen(nextDay)).toEqual([]);
    reminders.markDueSeen(8, nextDay);
    expect(localStorage.getItem('kr.desktop.due.2026-05-01')).toBe('[5,3]');
    expect(localStorage.getItem('kr.desktop.due.2026-05-02')).toBe('[8]');
  });

  it.each<[string, string, number[]]>([
    ['ids as numbers and numeric texts', '[3,"4",0,-2,"x",null,{},[5]," 7 "]', [3, 4, 7]],
    ['not JSON', '[3,', []],
    ['not a list', '{"3":true}', []],
  ])('reads %s', (_name, stored, ids) => {
    localStorage.setItem(reminders.dueSeenKey(NOW), stored);
    expect(reminders.readDueSeen(NOW)).toEqual(ids);
  });
});
