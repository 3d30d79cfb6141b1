import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { HostArgs } from '../../frame/bridge';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, hostError, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { AttendanceView } from './AttendanceView';

// npm test runs this file under two machine zones (UTC and America/New_York);
// the page is given its clock, and every date and time shown is UTC+8.

// 23:30 UTC on 31 May 2025: in UTC+8 it is 07:30 on Sunday 1 June.
const NOW = Date.UTC(2025, 4, 31, 23, 30);
/** An instant given as a UTC+8 wall clock. */
const china = (d: string, hm: string) => Date.parse(`${d}T${hm}:00+08:00`);

const TODAY = 'api_call GET /attendance/today';
const MONTH = 'api_call GET /attendance/month';
const PUNCH = 'api_call POST /attendance/punch';

/** Every date of a month, the way the backend lists them. */
function monthDays(month: string, fields: Record<string, Record<string, unknown>> = {}) {
  const [y, m] = month.split('-').map(Number);
  const count = new Date(Date.UTC(y!, m!, 0)).getUTCDate();
  return Array.from({ length: count }, (_, i) => {
    const date = `${month}-${String(i + 1).padStart(2, '0')}`;
    return { date, isWorkday: true, ...fields[date] };
  });
}

function monthAnswer(month: string, fields: Record<string, Record<string, unknown>> = {}) {
  return { month, days: monthDays(month, fields), summary: { workdays: 21, present: 0 } };
}

let todayRecord: Record<string, unknown>;

function mount(replies: Record<string, HostReply> = {}) {
  const host = installFakeHost({
    [TODAY]: () => ({ today: todayRecord }),
    [MONTH]: (args: HostArgs) => monthAnswer(String((args.query as { month: string }).month)),
    [PUNCH]: () => ({}),
    device_profile: () => ({ id: 'dev-1', name: 'Mac' }),
    ...replies,
  });
  render(<AttendanceView onBack={() => {}} now={() => NOW} />);
  return {
    host,
    months: () => host.apiCalls('/attendance/month').map((c) => (c.args.query as { month: string }).month),
  };
}

const punchButton = () => document.querySelector<HTMLButtonElement>('.punch-card button')!;
const heading = () => document.querySelector('.punch-card h2')?.textContent;
const bar = () => document.querySelector('.month-bar b')?.textContent;
const banner = () => document.querySelector('.banner.bad')?.textContent ?? null;
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });
/** Each cell of the grid after the weekday heads: "" for a blank, else "class|line|line|line". */
const cells = () =>
  Array.from(document.querySelectorAll<HTMLElement>('.day-grid > :not(.weekday)')).map((cell) =>
    cell.classList.contains('day')
      ? [cell.className, ...Array.from(cell.children).map((line) => line.textContent)].join('|')
      : '',
  );

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 1 } }));
  todayRecord = { date: '2025-06-01' };
});

afterEach(() => {
  removeFakeHost();
});

describe('attendance page', () => {
  it('opens at the UTC+8 month and draws it from Monday, today marked', async () => {
    const { months } = mount({
      [TODAY]: () => ({ today: { date: '2025-06-01', clockInAtMs: china('2025-06-01', '07:21') } }),
      [MONTH]: () => ({
        ...monthAnswer('2025-06', {
          '2025-06-01': { isWorkday: false, clockInAtMs: china('2025-06-01', '07:21') },
          '2025-06-02': {
            clockInStatus: 'late',
            clockOutStatus: 'normal',
            clockInAtMs: china('2025-06-02', '09:07'),
            clockOutAtMs: china('2025-06-02', '18:02'),
          },
          '2025-06-03': { dayStatus: 'absent' },
          '2025-06-07': { isWorkday: false },
        }),
        summary: { workdays: 21, present: 1, normal: 0, late: 1, early: 0, absent: 1 },
        schedule: { workStart: '08:30', workEnd: '17:30' },
      }),
    });
    await waitFor(() => expect(cells()).toHaveLength(36));
    expect(months()).toEqual(['2025-06']);
    expect(bar()).toBe('2025-06');
    expect(
      Array.from(document.querySelectorAll('.weekday'))
        .map((w) => w.textContent)
        .join(''),
    ).toBe('一二三四五六日');
    expect(cells().slice(0, 10)).toEqual([
      '',
      '',
      '',
      '',
      '',
      '',
      'day off|01 · 今|07:21|—',
      'day bad|02|09:07|18:02',
      'day bad|03|—|—',
      'day|04|—|—',
    ]);
    expect(cells()[12]).toBe('day off|07|—|—');
    expect(screen.getByText('应出勤 21 · 出勤 1 · 正常 0 · 迟到 1 · 早退 0 · 缺勤 1')).toBeTruthy();
    // The today answer names no schedule: the month's shows.
    expect(screen.getByText('班次 08:30 – 17:30 · 上班 07:21 · 下班 --:--')).toBeTruthy();
    expect([heading(), punchButton().textContent, punchButton().disabled]).toEqual(['下班打卡', '下班打卡', false]);
  });

  it('keeps the punch disabled until today has loaded', async () => {
    const todayAnswer = deferred();
    const { host } = mount({ [TODAY]: () => todayAnswer.promise });
    await waitFor(() => expect(bar()).toBe('2025-06'));
    expect([punchButton().textContent, punchButton().disabled]).toEqual(['上班打卡', true]);
    fireEvent.click(punchButton());
    expect(host.apiCalls('/attendance/punch')).toEqual([]);
    await act(async () => todayAnswer.resolve({ today: todayRecord }));
    await waitFor(() => expect(punchButton().disabled).toBe(false));
  });

  it.each<[string, HostReply, string]>([
    ['the message', hostError('500:服务繁忙'), '服务繁忙'],
    ['its own text without one', hostError('500:'), '考勤加载失败'],
  ])('a failed first load shows %s and no punch until 重试 loads the day', async (_name, reply, text) => {
    const { host } = mount({ [TODAY]: reply });
    await waitFor(() => expect(banner()).toBe(`${text}重试`));
    expect(punchButton().disabled).toBe(true);
    fireEvent.click(punchButton());
    expect(host.apiCalls('/attendance/punch')).toEqual([]);

    host.replies[TODAY] = () => ({ today: todayRecord });
    fireEvent.click(button('重试'));
    await waitFor(() => expect(punchButton().disabled).toBe(false));
    expect(banner()).toBeNull();
    expect(cells()).toHaveLength(36);
  });

  it('a punch whose reload fails says it was recorded and offers 重试', async () => {
    const { host } = mount();
    await waitFor(() => expect(punchButton().disabled).toBe(false));
    host.replies[TODAY] = hostError('500:服务繁忙');
    fireEvent.click(punchButton());
    await waitFor(() => expect(banner()).toBe('已打卡，刷新失败重试'));
    expect(host.apiCalls('/attendance/punch')).toHaveLength(1);
    // Which punch comes next is unknown until the day has loaded again.
    expect(punchButton().disabled).toBe(true);

    todayRecord = { date: '2025-06-01', clockInAtMs: china('2025-06-01', '08:01') };
    host.replies[TODAY] = () => ({ today: todayRecord });
    fireEvent.click(button('重试'));
    await waitFor(() => expect(punchButton().textContent).toBe('下班打卡'));
    expect(punchButton().disabled).toBe(false);
    expect(banner()).toBeNull();
    expect(host.apiCalls('/attendance/punch')).toHaveLength(1);
  });

  it('punches once with the device id, reads "提交中…" until the day has reloaded', async () => {
    const post = deferred();
    const { host } = mount({ [PUNCH]: () => post.promise });
    await waitFor(() => expect(punchButton().disabled).toBe(false));
    fireEvent.click(punchButton());
    fireEvent.click(punchButton());
    await waitFor(() => expect(host.apiCalls('/attendance/punch')).toHaveLength(1));
    expect(host.apiCalls('/attendance/punch')[0]?.args.body).toEqual({ deviceId: 'dev-1' });
    expect([heading(), punchButton().textContent, punchButton().disabled]).toEqual(['上班打卡', '提交中…', true]);

    todayRecord = {
      date: '2025-06-01',
      clockInAtMs: china('2025-06-01', '08:01'),
      clockOutAtMs: china('2025-06-01', '18:10'),
    };
    await act(async () => post.resolve({}));
    await waitFor(() => expect(punchButton().textContent).toBe('今日已完成'));
    expect(punchButton().disabled).toBe(true);
    expect(screen.getByText('班次 09:00 – 18:00 · 上班 08:01 · 下班 18:10')).toBeTruthy();
  });

  it.each<[string, HostReply, string]>([
    ['the message', hostError('400:请在本机打卡'), '请在本机打卡'],
    ['its own text without one', hostError('0:'), '打卡失败'],
  ])('a failed punch shows %s and may be tried again', async (_name, reply, text) => {
    mount({ [PUNCH]: reply });
    await waitFor(() => expect(punchButton().disabled).toBe(false));
    fireEvent.click(punchButton());
    await waitFor(() => expect(banner()).toBe(text));
    expect([punchButton().textContent, punchButton().disabled]).toEqual(['上班打卡', false]);
  });

  it('a failed month switch keeps the month shown, on the bar too', async () => {
    const { host } = mount();
    await waitFor(() => expect(cells()).toHaveLength(36));
    host.replies[MONTH] = hostError('500:');
    fireEvent.click(button('上个月'));
    expect(bar()).toBe('2025-05');
    await waitFor(() => expect(banner()).toBe('考勤加载失败'));
    expect(bar()).toBe('2025-06');
    expect(cells()[6]).toBe('day|01 · 今|—|—');
    expect(cells()).toHaveLength(36);
    // The next press counts from the month shown.
    host.replies[MONTH] = (args: HostArgs) => monthAnswer(String((args.query as { month: string }).month));
    fireEvent.click(button('下个月'));
    await waitFor(() => expect(bar()).toBe('2025-07'));
    await waitFor(() => expect(banner()).toBeNull());
  });

  it.each<[string, HostReply]>([
    ['answers late', (args) => monthAnswer(String((args.query as { month: string }).month))],
    ['fails late', hostError('500:')],
  ])('with quick presses the last month wins when an earlier one %s', async (_name, lateReply) => {
    const { host, months } = mount();
    await waitFor(() => expect(cells()).toHaveLength(36));
    const may = deferred();
    const april = deferred();
    host.replies[MONTH] = (args) =>
      (args.query as { month: string }).month === '2025-05' ? may.promise : april.promise;
    fireEvent.click(button('上个月'));
    fireEvent.click(button('上个月'));
    expect(bar()).toBe('2025-04');
    await waitFor(() => expect(months()).toEqual(['2025-06', '2025-05', '2025-04']));

    await act(async () => april.resolve(monthAnswer('2025-04')));
    // 1 April 2025 is a Tuesday: one blank before it.
    await waitFor(() => expect(cells().slice(0, 2)).toEqual(['', 'day|01|—|—']));
    await act(async () => {
      try {
        may.resolve(lateReply({ query: { month: '2025-05' } }));
      } catch (e) {
        may.reject(e);
      }
    });
    expect(bar()).toBe('2025-04');
    expect(cells()).toHaveLength(31);
    expect(banner()).toBeNull();
  });
});
