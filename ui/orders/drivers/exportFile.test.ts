import { describe, expect, it } from 'vitest';
import { exportFileName } from './exportFile';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every name below is stamped in China time whatever the zone.

describe('export file name', () => {
  it.each<[string, string, number, number, string]>([
    ['a slash', 'A/B', 7, Date.UTC(2025, 4, 1, 1, 5, 7), '推荐司机_A_B_20250501090507.csv'],
    [
      'all nine unsafe characters',
      'a\\b/c:d*e?f"g<h>i|j',
      7,
      Date.UTC(2025, 4, 1, 1, 5, 7),
      '推荐司机_a_b_c_d_e_f_g_h_i_j_20250501090507.csv',
    ],
    ['no order number', '', 42, Date.UTC(2025, 4, 1, 1, 5, 7), '推荐司机_42_20250501090507.csv'],
    ['a China day ahead of UTC', 'LC-1', 7, Date.UTC(2025, 11, 31, 16, 0, 0), '推荐司机_LC-1_20260101000000.csv'],
  ])('%s', (_name, orderNo, id, now, expected) => {
    expect(exportFileName({ id, orderNo }, now)).toBe(expected);
  });
});
