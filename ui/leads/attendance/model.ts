// Attendance as records and the small rules of the attendance page: the
// month bar's arithmetic, the calendar's cells and the punch button. Every
// date here is a UTC+8 calendar date, whatever the machine's zone.

import { asFlag, asNumber, asObject, asObjectList, asText, clockTime, today, weekdayIndex } from '../../frame/helpers';

export interface WorkSchedule {
  workStart: string;
  workEnd: string;
}

export const DEFAULT_SCHEDULE: WorkSchedule = { workStart: '09:00', workEnd: '18:00' };

export interface AttendanceDay {
  /** YYYY-MM-DD. */
  date: string;
  /** Milliseconds since the epoch; 0 when not punched. */
  clockInAtMs: number;
  clockOutAtMs: number;
  clockInStatus: string;
  clockOutStatus: string;
  dayStatus: string;
  isWorkday: boolean;
}

export interface AttendanceSummary {
  workdays: number;
  present: number;
  normal: number;
  late: number;
  early: number;
  absent: number;
}

export const EMPTY_SUMMARY: AttendanceSummary = { workdays: 0, present: 0, normal: 0, late: 0, early: 0, absent: 0 };

function readDay(d: Record<string, unknown>): AttendanceDay {
  return {
    date: asText(d.date),
    clockInAtMs: asNumber(d.clockInAtMs),
    clockOutAtMs: asNumber(d.clockOutAtMs),
    clockInStatus: asText(d.clockInStatus),
    clockOutStatus: asText(d.clockOutStatus),
    dayStatus: asText(d.dayStatus),
    isWorkday: asFlag(d.isWorkday),
  };
}

function readSchedule(value: unknown): WorkSchedule | undefined {
  const s = asObject(value);
  if (!s) return undefined;
  return {
    workStart: asText(s.workStart) || DEFAULT_SCHEDULE.workStart,
    workEnd: asText(s.workEnd) || DEFAULT_SCHEDULE.workEnd,
  };
}

/**
 * The schedule a load brings: the today answer's, else the month answer's;
 * undefined when neither has one, and the page keeps the one it showed.
 */
export function loadedSchedule(todayAnswer: unknown, monthAnswer: unknown): WorkSchedule | undefined {
  return readSchedule(asObject(todayAnswer)?.schedule) ?? readSchedule(asObject(monthAnswer)?.schedule);
}

/** Today's record from GET /attendance/today, or null when it sends none. */
export function readToday(answer: unknown): AttendanceDay | null {
  const day = asObject(asObject(answer)?.today);
  return day ? readDay(day) : null;
}

export interface AttendanceMonth {
  /** The month the answer names, else the one asked for. */
  month: string;
  days: AttendanceDay[];
  summary: AttendanceSummary;
}

/** A GET /attendance/month answer; days without a date are dropped. */
export function readMonth(answer: unknown, requested: string): AttendanceMonth {
  const top = asObject(answer);
  const s = asObject(top?.summary);
  return {
    month: asText(top?.month) || requested,
    days: asObjectList(top?.days)
      .map(readDay)
      .filter((d) => d.date !== ''),
    summary: {
      workdays: asNumber(s?.workdays),
      present: asNumber(s?.present),
      normal: asNumber(s?.normal),
      late: asNumber(s?.late),
      early: asNumber(s?.early),
      absent: asNumber(s?.absent),
    },
  };
}

// ---------------------------------------------------------------- the month

/** The month the page opens at: today's, in UTC+8. */
export function initialMonth(now: number): string {
  return today(now).slice(0, 7);
}

/** A YYYY-MM month moved by whole months; an unreadable month comes back as given. */
export function shiftMonth(month: string, by: number): string {
  const m = /^(\d{4})-(\d{1,2})$/.exec(month);
  if (!m) return month;
  const index = Number(m[1]) * 12 + Number(m[2]) - 1 + by;
  const year = Math.floor(index / 12);
  return `${String(year).padStart(4, '0')}-${String(index - year * 12 + 1).padStart(2, '0')}`;
}

export const WEEKDAY_HEADS = ['一', '二', '三', '四', '五', '六', '日'] as const;

/** The empty cells before the first listed day: its weekday, Monday first. */
export function leadingBlanks(days: readonly AttendanceDay[]): number {
  const first = days[0];
  return first ? weekdayIndex(first.date) : 0;
}

export type DayTone = 'bad' | 'plain' | 'off';

export function dayTone(day: AttendanceDay): DayTone {
  if (day.clockInStatus === 'late' || day.clockOutStatus === 'early' || day.dayStatus === 'absent') return 'bad';
  return day.isWorkday ? 'plain' : 'off';
}

/** A calendar cell's three lines: day of month (" · 今" on today), clock-in, clock-out. */
export function dayLines(day: AttendanceDay, todayDate: string): [string, string, string] {
  const punch = (ms: number) => (ms > 0 ? clockTime(ms) : '—');
  return [
    day.date.slice(-2) + (day.date === todayDate ? ' · 今' : ''),
    punch(day.clockInAtMs),
    punch(day.clockOutAtMs),
  ];
}

export function summaryLine(s: AttendanceSummary): string {
  return (
    `应出勤 ${s.workdays} · 出勤 ${s.present} · 正常 ${s.normal} · ` +
    `迟到 ${s.late} · 早退 ${s.early} · 缺勤 ${s.absent}`
  );
}

// ------------------------------------------------------------------ punching

export interface PunchCard {
  /** The card's heading; the button reads the same unless a punch is running. */
  heading: string;
  button: string;
  disabled: boolean;
}

/**
 * The punch card. Which punch is recorded is the backend's decision, so the
 * button stays disabled until today's record has loaded: before that the
 * page cannot tell someone already in from someone not yet in.
 */
export function punchCard(todayDay: AttendanceDay | null, todayKnown: boolean, punching: boolean): PunchCard {
  const clockedIn = (todayDay?.clockInAtMs ?? 0) > 0;
  const done = clockedIn && (todayDay?.clockOutAtMs ?? 0) > 0;
  const heading = !clockedIn ? '上班打卡' : done ? '今日已完成' : '下班打卡';
  return {
    heading,
    button: punching ? '提交中…' : heading,
    disabled: punching || done || !todayKnown,
  };
}

/** "班次 09:00 – 18:00 · 上班 08:52 · 下班 --:--". */
export function shiftLine(schedule: WorkSchedule, todayDay: AttendanceDay | null): string {
  return (
    `班次 ${schedule.workStart} – ${schedule.workEnd} · 上班 ${clockTime(todayDay?.clockInAtMs ?? 0)}` +
    ` · 下班 ${clockTime(todayDay?.clockOutAtMs ?? 0)}`
  );
}
