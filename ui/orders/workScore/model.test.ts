import { describe, expect, it } from 'vitest';
import {
  barPercent,
  choosePeriod,
  fullScore,
  periodLine,
  readTaskPeriods,
  scorePercent,
  type TaskPeriod,
} from './model';

// Nothing here reads the clock or the machine's zone.

function period(fields: Partial<TaskPeriod>): TaskPeriod {
  return { key: 'week', label: '本周', total: 0, scoreFull: 100, items: [], ...fields };
}

describe('reading task progress', () => {
  it('coerces every field and drops what is not a period or an item', () => {
    const periods = readTaskPeriods({
      periods: [
        {
          key: 'week',
          label: '本周',
          total: '19',
          scoreFull: 100,
          items: [
            { key: 'claims', label: '领取货源', hint: '<b>领</b>', done: '3', target: 15, points: 5 },
            'noise',
            { key: 7, label: null, done: 'many', target: true },
          ],
        },
        null,
        [1, 2],
        { key: 'month', items: 'none' },
      ],
    });
    expect(periods).toEqual([
      {
        key: 'week',
        label: '本周',
        total: 19,
        scoreFull: 100,
        items: [
          { key: 'claims', label: '领取货源', hint: '<b>领</b>', done: 3, target: 15, points: 5 },
          { key: '', label: '', hint: '', done: 0, target: 0, points: 0 },
        ],
      },
      { key: 'month', label: '', total: 0, scoreFull: 0, items: [] },
    ]);
  });

  it.each<[string, unknown]>([
    ['no answer', null],
    ['periods not a list', { periods: { key: 'week' } }],
    ['an array answer', [{ key: 'week' }]],
  ])('%s reads as no periods', (_name, answer) => {
    expect(readTaskPeriods(answer)).toEqual([]);
  });
});

describe('choosing the period', () => {
  it.each<[string, string[], string | undefined]>([
    ['the week wherever it stands', ['month', 'week'], 'week'],
    ['the first without a week', ['month', 'day'], 'month'],
    ['the first of two weeks', ['week', 'week'], 'week'],
    ['none without periods', [], undefined],
  ])('%s', (_name, keys, chosen) => {
    const periods = keys.map((key, i) => period({ key, total: i }));
    const got = choosePeriod(periods);
    expect(got?.key).toBe(chosen);
    if (chosen !== undefined) expect(got).toBe(periods.find((p) => p.key === chosen));
  });
});

describe('score percent', () => {
  it.each<[string, number, number, number, number]>([
    // name, total, scoreFull, full score, percent
    ['a plain share', 19, 100, 100, 19],
    ['rounded half up', 1, 8, 8, 13],
    ['rounded down', 1, 3, 3, 33],
    ['full score 0 counts as 100', 42, 0, 100, 42],
    ['above the full score caps at 100', 150, 120, 120, 100],
    ['a negative full score is at least 1', 1, -5, 1, 100],
    ['a fractional full score below 1', 0, 0.5, 1, 0],
    ['nothing done', 0, 100, 100, 0],
  ])('%s', (_name, total, scoreFull, full, percent) => {
    const p = period({ total, scoreFull });
    expect(fullScore(p)).toBe(full);
    expect(scorePercent(p)).toBe(percent);
  });

  it.each<[string, Partial<TaskPeriod>, string]>([
    ['label, total and full score', { label: '本月', total: 19, scoreFull: 120 }, '本月 · 19/120 分'],
    ['"本周" without a label, 100 without a full score', { label: '', total: 7, scoreFull: 0 }, '本周 · 7/100 分'],
  ])('period line: %s', (_name, fields, line) => {
    expect(periodLine(period(fields))).toBe(line);
  });
});

describe('task bars', () => {
  it.each<[string, number, number, number]>([
    ['part done', 3, 15, 20],
    ['rounded', 1, 3, 33],
    ['rounded half up', 1, 8, 13],
    ['target met', 5, 5, 100],
    ['beyond the target stays full', 9, 5, 100],
    ['target 0 counts as 1', 0, 0, 0],
    ['done against target 0', 1, 0, 100],
    ['a negative target counts as 1', 1, -4, 100],
    ['a negative count draws an empty bar', -2, 5, 0],
  ])('%s', (_name, done, target, fill) => {
    expect(barPercent({ done, target })).toBe(fill);
  });
});
