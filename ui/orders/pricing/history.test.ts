import { describe, expect, it } from 'vitest';
import type { ShipperHistory } from '../model';
import { binBarHeight, ownDealLine, profitBins, profitHeadline, profitNote } from './history';

// Pure functions of the shipper's history: no clock, no zone.

function history(fields: Partial<ShipperHistory>): ShipperHistory {
  return { samples: [300], dealCount: 1, earnedMin: 300, earnedMax: 300, earnedAvg: 300, ownDeals: [], ...fields };
}

describe('headline and note', () => {
  it.each<[string, Partial<ShipperHistory>, string, string]>([
    ['one deal', {}, '¥300 · 1 单', '报价溢价就参照这一单，别一下报太高。'],
    [
      'equal bounds, several deals',
      { samples: [300, 300], dealCount: 2 },
      '¥300 · 2 单',
      '这是他接受过的溢价。报价按这个区间来。',
    ],
    [
      'a range with its average',
      { samples: [100, 150, 400], dealCount: 3, earnedMin: 100, earnedMax: 400, earnedAvg: 216.666 },
      '¥100 – ¥400 · 3 单，平均 ¥216.7',
      '这是他接受过的溢价。报价按这个区间来。',
    ],
  ])('%s', (_name, fields, headline, note) => {
    const h = history(fields);
    expect(profitHeadline(h)).toBe(headline);
    expect(profitNote(h)).toBe(note);
  });
});

describe('histogram bins', () => {
  it.each<[string, number[], [string, number][]]>([
    ['no samples', [], []],
    ['all equal: one bin', [250, 250, 250], [['¥250', 3]]],
    [
      'two samples: two bins, the maximum in the last',
      [100, 300],
      [
        ['¥100 ¥200', 1],
        ['¥200 ¥300', 1],
      ],
    ],
    [
      'three samples of width 100',
      [100, 150, 400],
      [
        ['¥100 ¥200', 2],
        ['¥200 ¥300', 0],
        ['¥300 ¥400', 1],
      ],
    ],
    [
      'many samples: five bins',
      [0, 100, 0, 10, 20, 30, 40, 0],
      [
        ['¥0 ¥20', 4],
        ['¥20 ¥40', 2],
        ['¥40 ¥60', 1],
        ['¥60 ¥80', 0],
        ['¥80 ¥100', 1],
      ],
    ],
    [
      'a loss among the samples, odd widths',
      [-50, 20, 100],
      [
        ['¥-50 ¥0', 1],
        ['¥0 ¥50', 1],
        ['¥50 ¥100', 1],
      ],
    ],
    [
      'last bin ends at the maximum itself',
      [1, 2, 3.1],
      [
        ['¥1 ¥1.7', 1],
        ['¥1.7 ¥2.4', 1],
        ['¥2.4 ¥3.1', 1],
      ],
    ],
  ])('%s', (_name, samples, bins) => {
    expect(profitBins(samples).map((b) => [b.label, b.count])).toEqual(bins);
  });
});

describe('bar heights', () => {
  it.each<[number, number, number]>([
    [4, 4, 48],
    [2, 4, 24],
    [1, 8, 8],
    [0, 3, 8],
  ])('%s of %s', (count, largest, height) => {
    expect(binBarHeight(count, largest)).toBe(height);
  });
});

describe('own deal lines', () => {
  it.each<[string, { orderNo: string; at: string; earned: number }, string]>([
    ['full', { orderNo: 'LC-88', at: '2026-04-02 10:00', earned: 350.25 }, 'LC-88  2026-04-02 10:00  赚 ¥350.3'],
    ['without number or time', { orderNo: '', at: '', earned: -20 }, '订单    赚 ¥-20'],
  ])('%s', (_name, deal, line) => {
    expect(ownDealLine(deal)).toBe(line);
  });
});
