// The loading date of a pasted time text, counted from today's date in
// UTC+8 (the caller's `today`, "YYYY-MM-DD"): the parser never reads a clock.

import { addDays, weekdayIndex } from '../../frame/helpers';

// "2026年5月3日" is a full date too: the year written wins over the rule that
// moves a month-day already past into next year.
const FULL_DATE = /(\d{4})(?:[-/.](\d{1,2})[-/.]|年(\d{1,2})月)(\d{1,2})/u;
const MONTH_DAY = /(\d{1,2})月(\d{1,2})/u;
const WEEKDAY = /(?:下周|星期|周)([一二三四五六日天])/u;
const WEEKDAYS = '一二三四五六日';

const pad2 = (digits: string) => digits.padStart(2, '0');

/**
 * "YYYY-MM-DD" for a time text such as "明天上午", "下周三", "5月3号",
 * "2026.5.3" or "2026年5月3日"; "" when it names no day ("上午" alone).
 * Dates are taken as written, without a range check; a month-day without a
 * year already past this year is next year's.
 */
export function loadingDate(time: string, today: string): string {
  if (!time) return '';
  const full = FULL_DATE.exec(time);
  if (full) return `${full[1]}-${pad2(full[2] ?? full[3]!)}-${pad2(full[4]!)}`;

  const monthDay = MONTH_DAY.exec(time);
  if (monthDay) {
    const [year, month, day] = today.split('-').map(Number) as [number, number, number];
    const m = Number(monthDay[1]);
    const d = Number(monthDay[2]);
    const passed = m < month || (m === month && d < day);
    return `${passed ? year + 1 : year}-${pad2(monthDay[1]!)}-${pad2(monthDay[2]!)}`;
  }

  if (time.includes('大后天')) return addDays(today, 3);
  if (time.includes('后天')) return addDays(today, 2);
  if (time.includes('明天') || time.includes('明早')) return addDays(today, 1);
  if (time.includes('今天') || time.includes('今晚')) return today;

  const weekday = WEEKDAY.exec(time);
  if (weekday) {
    const target = weekday[1] === '天' ? 6 : WEEKDAYS.indexOf(weekday[1]!);
    let offset = target - weekdayIndex(today);
    if (time.includes('下周') || offset < 0) offset += 7;
    return addDays(today, offset);
  }
  return '';
}
