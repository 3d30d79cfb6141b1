import { describe, expect, it } from 'vitest';

import { loadingDate } from './dates';

// The date counts from the given today only: every row holds under both
// machine zones.

const WEDNESDAY = '2026-05-06';
const SUNDAY = '2026-05-10';
const NEW_YEARS_EVE = '2026-12-31'; // a Thursday

describe('loadingDate', () => {
  it.each([
    ['周三 on a Wednesday is today', '周三', WEDNESDAY, '2026-05-06'],
    ['下周三 on a Wednesday is a week on', '下周三', WEDNESDAY, '2026-05-13'],
    ['下周一 on a Sunday is tomorrow', '下周一', SUNDAY, '2026-05-11'],
    ['a weekday already past this week is next week', '周一', WEDNESDAY, '2026-05-11'],
    ['星期天 is Sunday', '星期天', WEDNESDAY, '2026-05-10'],
    ['周日 on a Sunday is today', '周日装', SUNDAY, '2026-05-10'],
    ['下周 without a weekday names no day', '下周', WEDNESDAY, ''],
    ['下周 said apart from the weekday still counts', '下周周五', WEDNESDAY, '2026-05-15'],
    ['month-day before today is next year', '5月3号', WEDNESDAY, '2027-05-03'],
    ['month-day equal to today stays', '5月6日', WEDNESDAY, '2026-05-06'],
    ['month-day later this month', '5月20', WEDNESDAY, '2026-05-20'],
    ['earlier month is next year', '4月30号', WEDNESDAY, '2027-04-30'],
    ['later month, padded', '6月1', WEDNESDAY, '2026-06-01'],
    ['明天 on the last day of the year', '明天', NEW_YEARS_EVE, '2027-01-01'],
    ['大后天 across the year end', '大后天', NEW_YEARS_EVE, '2027-01-03'],
    ['后天', '后天下午', WEDNESDAY, '2026-05-08'],
    ['明早', '明早', WEDNESDAY, '2026-05-07'],
    ['今晚', '今晚', WEDNESDAY, '2026-05-06'],
    ['January on the last day of the year', '1月2号', NEW_YEARS_EVE, '2027-01-02'],
    ['下周一 across the year end', '下周一', NEW_YEARS_EVE, '2027-01-04'],
    ['full date with hyphens, padded', '2026-5-3', WEDNESDAY, '2026-05-03'],
    ['full date with dots', '2026.05.3', WEDNESDAY, '2026-05-03'],
    ['full date with slashes', '2026/12/25', WEDNESDAY, '2026-12-25'],
    ['full date taken as written', '2026-13-40', WEDNESDAY, '2026-13-40'],
    ['year, month and day in characters keep the year', '2026年5月3日', WEDNESDAY, '2026-05-03'],
    ['year, month and 号, a month already past', '2026年1月9号上午', WEDNESDAY, '2026-01-09'],
    ['full date before a relative word', '明天2026-06-01', WEDNESDAY, '2026-06-01'],
    ['month-day before a relative word', '明天5月9号', WEDNESDAY, '2026-05-09'],
    ['大后天 is not 后天', '大后天', WEDNESDAY, '2026-05-09'],
    ['time of day alone', '上午', WEDNESDAY, ''],
    ['evening hour alone', '晚上8点', WEDNESDAY, ''],
    ['empty', '', WEDNESDAY, ''],
  ])('%s', (_name, time, today, date) => {
    expect(loadingDate(time, today)).toBe(date);
  });
});
