import { describe, expect, it } from 'vitest';
import {
  addDays,
  asFlag,
  asNumber,
  asObject,
  asObjectList,
  asOptionalNumber,
  asText,
  chinaTime,
  clockTime,
  countdownText,
  deadlineText,
  formatMoney,
  hoursFromNow,
  msUntil,
  periodRange,
  shortTime,
  today,
  tomorrowNine,
  weekdayIndex,
} from './helpers';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every expectation below must hold in both.

describe('coercions', () => {
  it.each<[string, unknown, number, number | undefined]>([
    ['finite number', 42.5, 42.5, 42.5],
    ['zero', 0, 0, 0],
    ['text with blanks', ' 12.5 ', 12.5, 12.5],
    ['signed exponent text', '-1.5e3', -1500, -1500],
    ['leading point', '.5', 0.5, 0.5],
    ['letters', 'abc', 0, undefined],
    ['digits then letters', '12a', 0, undefined],
    ['blank text', '   ', 0, undefined],
    ['empty text', '', 0, undefined],
    ['hexadecimal', '0x10', 0, undefined],
    ['Infinity text', 'Infinity', 0, undefined],
    ['overflowing text', '1e999', 0, undefined],
    ['NaN', Number.NaN, 0, undefined],
    ['infinity', Number.POSITIVE_INFINITY, 0, undefined],
    ['boolean true', true, 0, undefined],
    ['null', null, 0, undefined],
    ['missing', undefined, 0, undefined],
    ['array', [1], 0, undefined],
  ])('number and optional number of %s', (_name, value, num, optional) => {
    expect(asNumber(value)).toBe(num);
    expect(asOptionalNumber(value)).toBe(optional);
  });

  it.each<[unknown, boolean]>([
    [true, true],
    [1, true],
    ['1', true],
    ['true', true],
    [false, false],
    [0, false],
    [2, false],
    ['yes', false],
    ['TRUE', false],
    [' 1', false],
    [null, false],
    [undefined, false],
    [{}, false],
  ])('flag of %j is %s', (value, expected) => {
    expect(asFlag(value)).toBe(expected);
  });

  it('text keeps only strings', () => {
    expect(asText('a b')).toBe('a b');
    expect(asText('')).toBe('');
    for (const v of [1, true, null, undefined, {}, ['x']]) expect(asText(v)).toBe('');
  });

  it('object rejects arrays and scalars; object list drops non-objects', () => {
    expect(asObject({ a: 1 })).toEqual({ a: 1 });
    for (const v of [[], null, 'x', 3, undefined]) expect(asObject(v)).toBeUndefined();
    expect(asObjectList([{ a: 1 }, null, [2], 'x', { b: 2 }])).toEqual([{ a: 1 }, { b: 2 }]);
    expect(asObjectList({ a: 1 })).toEqual([]);
    expect(asObjectList(undefined)).toEqual([]);
  });
});

describe('money', () => {
  it.each<[number | null | undefined, string]>([
    [12345.678, '¥12,345.68'],
    [80, '¥80'],
    [0, '¥0'],
    [0.1, '¥0.1'],
    [1234567, '¥1,234,567'],
    [-2500.5, '¥-2,500.5'],
    [-0.001, '¥0'],
    [null, '—'],
    [undefined, '—'],
    [Number.NaN, '—'],
  ])('%s gives %s', (value, expected) => {
    expect(formatMoney(value)).toBe(expected);
  });
});

describe('short time', () => {
  it.each([
    ['', ''],
    ['2026-03-01T08:30:15.123Z', '2026-03-01 08:30'],
    ['2026-05-01 07:05:09', '2026-05-01 07:05'],
    ['2026-05-01T07:05', '2026-05-01 07:05'],
    ['2026-05-01', '2026-05-01'],
    ['2026-05-01 07:05:09.5', '2026-05-01 07:05'],
  ])('%j gives %j', (value, expected) => {
    expect(shortTime(value)).toBe(expected);
  });
});

// 2026-05-01 23:30:00 UTC is 2026-05-02 07:30:00 in UTC+8.
const LATE_UTC = Date.UTC(2026, 4, 1, 23, 30, 0);

describe('China time', () => {
  it.each<[string, number, string]>([
    ['late UTC evening is next morning', LATE_UTC, '2026-05-02 07:30:00'],
    ['UTC 16:00 is China midnight', Date.UTC(2026, 0, 31, 16, 0, 0), '2026-02-01 00:00:00'],
    ['UTC 15:59:59 is still the same day', Date.UTC(2026, 11, 31, 15, 59, 59), '2026-12-31 23:59:59'],
    ['New York summer time has no effect', Date.UTC(2026, 6, 4, 12, 5, 7), '2026-07-04 20:05:07'],
  ])('%s', (_name, at, expected) => {
    expect(chinaTime(at)).toBe(expected);
    expect(chinaTime(new Date(at))).toBe(expected);
  });

  it('writes unproducible parts as 00', () => {
    expect(chinaTime(Number.NaN)).toBe('00-00-00 00:00:00');
  });

  it('today, tomorrow nine and hours from now follow UTC+8, not the machine zone', () => {
    expect(today(LATE_UTC)).toBe('2026-05-02');
    expect(tomorrowNine(LATE_UTC)).toBe('2026-05-03 09:00:00');
    expect(hoursFromNow(2, LATE_UTC)).toBe('2026-05-02 09:30:00');
    // Month and year ends roll over in UTC+8.
    expect(tomorrowNine(Date.UTC(2026, 11, 31, 1, 0, 0))).toBe('2027-01-01 09:00:00');
    expect(hoursFromNow(4, Date.UTC(2026, 1, 28, 14, 0, 0))).toBe('2026-03-01 02:00:00');
  });

  it.each<[string, number | string | null | undefined, string]>([
    ['epoch milliseconds', Date.UTC(2026, 4, 1, 0, 5, 0), '08:05'],
    ['epoch milliseconds as text', String(Date.UTC(2026, 4, 1, 15, 59, 0)), '23:59'],
    ['zone-less backend text (a UTC+8 wall time)', '2026-05-01 08:05:00', '08:05'],
    ['zone-less text with blanks and no seconds', ' 2026-05-01 23:59 ', '23:59'],
    ['zone-less "T" text', '2026-05-01T08:05:00', '08:05'],
    ['zone-less text with a fraction', '2026-05-01 00:00:59.500', '00:00'],
    ['"Z" text', '2026-05-01T00:05:00Z', '08:05'],
    ['"Z" text with a fraction', '2026-05-01T15:30:00.250Z', '23:30'],
    ['text with an offset', '2026-05-01T08:05:00+08:00', '08:05'],
    ['text with a western offset', '2026-05-01T10:05:00-05:00', '23:05'],
    ['zero', 0, '--:--'],
    ['empty text', '', '--:--'],
    ['null', null, '--:--'],
    ['missing', undefined, '--:--'],
    ['a date without time', '2026-05-01', '--:--'],
    ['garbage', 'garbage', '--:--'],
  ])('clock time of %s', (_name, value, shown) => {
    expect(clockTime(value)).toBe(shown);
  });
});

describe('calendar dates', () => {
  it.each<[string, string, string, string]>([
    // key, now (UTC+8 date at 10:00), from, to
    ['all', '2026-03-03', '', ''],
    ['today', '2026-03-03', '2026-03-03', '2026-03-03'],
    ['week', '2026-03-03', '2026-02-25', '2026-03-03'],
    ['d30', '2026-03-03', '2026-02-02', '2026-03-03'],
    ['month', '2026-03-03', '2026-03-01', '2026-03-03'],
    ['anything', '2024-03-01', '2024-03-01', '2024-03-01'],
    ['week', '2024-03-01', '2024-02-24', '2024-03-01'],
  ])('period %s on %s', (key, day, from, to) => {
    const [y, m, d] = day.split('-').map(Number);
    const now = Date.UTC(y!, m! - 1, d!, 2, 0, 0); // 10:00 in UTC+8
    expect(periodRange(key, now)).toEqual({ from, to });
  });

  it('period range uses the UTC+8 day when the UTC day differs', () => {
    // 2026-03-31 20:00 UTC is already April 1st in China.
    const now = Date.UTC(2026, 2, 31, 20, 0, 0);
    expect(periodRange('month', now)).toEqual({ from: '2026-04-01', to: '2026-04-01' });
  });

  it.each<[string, number]>([
    ['2026-03-02', 0],
    ['2026-03-03', 1],
    ['2026-03-07', 5],
    ['2026-03-08', 6],
    ['2024-02-29', 3],
  ])('weekday index of %s is %i', (date, index) => {
    expect(weekdayIndex(date)).toBe(index);
  });

  it.each<[string, number, string]>([
    ['2026-03-03', -6, '2026-02-25'],
    ['2026-02-28', 1, '2026-03-01'],
    ['2024-02-28', 1, '2024-02-29'],
    ['2026-12-31', 1, '2027-01-01'],
    ['2027-01-01', -1, '2026-12-31'],
    ['2026-03-29', 1, '2026-03-30'], // a daylight-saving night elsewhere
    ['2026-11-01', 0, '2026-11-01'],
    ['not a date', 3, 'not a date'],
  ])('%s moved by %i days is %s', (date, n, expected) => {
    expect(addDays(date, n)).toBe(expected);
  });
});

describe('countdowns', () => {
  // 2026-05-01 08:00:00 in UTC+8.
  const NOW = Date.UTC(2026, 4, 1, 0, 0, 0);

  it.each<[string, number | undefined]>([
    ['2026-05-01 08:00:00', 0],
    ['2026-05-01 09:30:15', 5415_000],
    ['2026-05-01T09:30:15.250Z', 5415_000],
    ['  2026-05-01 09:30  ', 5400_000],
    ['2026-05-01 09:30:xx', 5400_000],
    ['2026-05-02 08:00:00', 86400_000],
    ['2026-04-30 08:00:00', -86400_000],
    ['2026-05-01 07', undefined],
    ['', undefined],
    ['abcd-05-01 09:30:00', undefined],
    ['2026-05-01 aa:30:00', undefined],
  ])('msUntil(%j)', (text, expected) => {
    expect(msUntil(text, NOW)).toBe(expected);
  });

  it.each<[number, string]>([
    [0, '00:00:00'],
    [-5000, '00:00:00'],
    [999, '00:00:00'],
    [61_500, '00:01:01'],
    [3599_000, '00:59:59'],
    [86399_000, '23:59:59'],
    [86400_000, '1天 00:00:00'],
    [30 * 3600_000, '1天 06:00:00'],
    [(3 * 86400 + 3723) * 1000, '3天 01:02:03'],
  ])('countdownText(%i) is %s', (ms, expected) => {
    expect(countdownText(ms)).toBe(expected);
  });

  it.each<[string, string, string]>([
    ['2026-05-01 09:00:00', '回收', '回收 01:00:00'],
    ['2026-05-01 09:00:00', '', '01:00:00'],
    ['2026-05-01 08:00:00', '回收', '回收 已到期'],
    ['2026-04-01 08:00:00', '', '已到期'],
    ['bad', '回收', '回收'],
    ['bad', '', ''],
  ])('deadlineText(%j, %j)', (text, label, expected) => {
    expect(deadlineText(text, label, NOW)).toBe(expected);
  });
});
