import { describe, expect, it } from 'vitest';
import { today } from '../../frame/helpers';
import {
  DEFAULT_SCHEDULE,
  dayLines,
  dayTone,
  initialMonth,
  leadingBlanks,
  loadedSchedule,
  punchCard,
  readMonth,
  readToday,
  shiftLine,
  shiftMonth,
  summaryLine,
  type AttendanceDay,
} from './model';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every row below must hold in both: dates and clock times are UTC+8.

const day = (date: string, fields: Partial<AttendanceDay> = {}): AttendanceDay => ({
  date,
  clockInAtMs: 0,
  clockOutAtMs: 0,
  clockInStatus: '',
  clockOutStatus: '',
  dayStatus: '',
  isWorkday: true,
  ...fields,
});

/** An instant given as a UTC+8 wall clock. */
const china = (y: number, m: number, d: number, h: number, min: number) => Date.UTC(y, m - 1, d, h - 8, min);

describe('month bar', () => {
  it.each<[string, string, number, string]>([
    ['back over the new year', '2025-01', -1, '2024-12'],
    ['forward over the new year', '2024-12', 1, '2025-01'],
    ['within a year', '2025-06', 1, '2025-07'],
    ['a whole year back', '2025-03', -12, '2024-03'],
    ['unreadable month kept', 'junk', -1, 'junk'],
  ])('%s', (_name, month, by, expected) => {
    expect(shiftMonth(month, by)).toBe(expected);
  });

  // 23:30 UTC on 31 May is already 1 June in UTC+8.
  const LAST_EVENING = Date.UTC(2025, 4, 31, 23, 30);
  it('opens at the UTC+8 month and marks the UTC+8 today', () => {
    expect(initialMonth(LAST_EVENING)).toBe('2025-06');
    const t = today(LAST_EVENING);
    expect(dayLines(day('2025-06-01'), t)[0]).toBe('01 · 今');
    expect(dayLines(day('2025-05-31'), t)[0]).toBe('31');
  });
});

describe('calendar', () => {
  it.each<[string, AttendanceDay[], number]>([
    ['first day a Sunday', [day('2025-06-01'), day('2025-06-02')], 6],
    ['first day a Monday', [day('2025-09-01')], 0],
    ['first day a Wednesday', [day('2025-01-01')], 2],
    ['no days', [], 0],
  ])('%s: blanks before it', (_name, days, blanks) => {
    expect(leadingBlanks(days)).toBe(blanks);
  });

  it.each<[string, Partial<AttendanceDay>, string]>([
    ['late clock-in, normal clock-out', { clockInStatus: 'late', clockOutStatus: 'normal' }, 'bad'],
    ['early clock-out', { clockOutStatus: 'early' }, 'bad'],
    ['absent', { dayStatus: 'absent' }, 'bad'],
    ['normal workday', { clockInStatus: 'normal', clockOutStatus: 'normal' }, 'plain'],
    ['day off', { isWorkday: false }, 'off'],
  ])('%s is %s', (_name, fields, tone) => {
    expect(dayTone(day('2025-06-03', fields))).toBe(tone);
  });

  it.each<[string, Partial<AttendanceDay>, [string, string, string]]>([
    ['day off without punches', { isWorkday: false }, ['07', '—', '—']],
    ['clocked in only', { clockInAtMs: china(2025, 6, 7, 8, 52) }, ['07', '08:52', '—']],
    [
      'both punches across the UTC day line',
      { clockInAtMs: china(2025, 6, 7, 7, 5), clockOutAtMs: china(2025, 6, 7, 18, 30) },
      ['07', '07:05', '18:30'],
    ],
  ])('%s', (_name, fields, lines) => {
    expect(dayLines(day('2025-06-07', fields), '2025-06-01')).toEqual(lines);
  });

  it('reads the month answer: dateless days dropped, the asked month when none named', () => {
    const read = readMonth(
      { days: [{ date: '' }, { clockInAtMs: 5 }, { date: '2025-06-01', clockInAtMs: '1748738000000', isWorkday: 1 }] },
      '2025-06',
    );
    expect(read.month).toBe('2025-06');
    expect(read.days).toEqual([day('2025-06-01', { clockInAtMs: 1748738000000 })]);
    expect(summaryLine(read.summary)).toBe('应出勤 0 · 出勤 0 · 正常 0 · 迟到 0 · 早退 0 · 缺勤 0');
    expect(readMonth({ month: '2025-05', days: 'x' }, '2025-06')).toMatchObject({ month: '2025-05', days: [] });
    expect(
      summaryLine(
        readMonth({ summary: { workdays: 21, present: '9', normal: 7, late: 1, early: 1, absent: 2 } }, '').summary,
      ),
    ).toBe('应出勤 21 · 出勤 9 · 正常 7 · 迟到 1 · 早退 1 · 缺勤 2');
  });
});

describe('schedule', () => {
  const NIGHT = { workStart: '08:30', workEnd: '17:30' };
  it.each<[string, unknown, unknown, object | undefined]>([
    ['today has one', { schedule: NIGHT }, { schedule: { workStart: '10:00' } }, NIGHT],
    ['only the month has one', { today: {} }, { schedule: NIGHT }, NIGHT],
    ['empty fields take the defaults', { schedule: { workStart: '', workEnd: 5 } }, {}, DEFAULT_SCHEDULE],
    ['a schedule that is no object', { schedule: 'x' }, { schedule: [NIGHT] }, undefined],
    ['neither answer has one', {}, null, undefined],
  ])('%s', (_name, todayAnswer, monthAnswer, expected) => {
    expect(loadedSchedule(todayAnswer, monthAnswer)).toEqual(expected);
  });
});

describe('punch card', () => {
  const IN = china(2025, 6, 2, 8, 52);
  const OUT = china(2025, 6, 2, 18, 3);
  it.each<[string, AttendanceDay | null, boolean, boolean, [string, string, boolean]]>([
    ['today not loaded yet', null, false, false, ['上班打卡', '上班打卡', true]],
    ['today stale after a punch', day('2025-06-02'), false, false, ['上班打卡', '上班打卡', true]],
    ['loaded, no record', null, true, false, ['上班打卡', '上班打卡', false]],
    ['loaded, not in yet', day('2025-06-02'), true, false, ['上班打卡', '上班打卡', false]],
    ['clocked in', day('2025-06-02', { clockInAtMs: IN }), true, false, ['下班打卡', '下班打卡', false]],
    [
      'both punches',
      day('2025-06-02', { clockInAtMs: IN, clockOutAtMs: OUT }),
      true,
      false,
      ['今日已完成', '今日已完成', true],
    ],
    ['punching', day('2025-06-02', { clockInAtMs: IN }), true, true, ['下班打卡', '提交中…', true]],
  ])('%s', (_name, todayDay, known, punching, [heading, button, disabled]) => {
    expect(punchCard(todayDay, known, punching)).toEqual({ heading, button, disabled });
  });

  it("prints the shift line with today's punches in UTC+8", () => {
    expect(shiftLine(DEFAULT_SCHEDULE, null)).toBe('班次 09:00 – 18:00 · 上班 --:-- · 下班 --:--');
    expect(shiftLine({ workStart: '08:30', workEnd: '17:30' }, day('2025-06-02', { clockInAtMs: IN }))).toBe(
      '班次 08:30 – 17:30 · 上班 08:52 · 下班 --:--',
    );
  });

  it.each<[string, unknown, boolean]>([
    ['a record', { today: { date: '2025-06-02', clockInAtMs: 1 } }, true],
    ['no record', { today: null }, false],
    ['not an object', 'x', false],
  ])('today answer with %s', (_name, answer, present) => {
    expect(readToday(answer) !== null).toBe(present);
  });
});
