// The recommended-drivers file: CSV for a person's spreadsheet (byte-order
// mark so it reads the Chinese right, Chinese header), never for a program.

import { driverKey, type DriverRecommendation } from './model';

const BOM = '\uFEFF';

export const CSV_HEADER = ['姓名', '电话', '车牌', '车型车长', '常跑', '合作单数', '说明'];

// A spreadsheet runs a cell starting with one of these as a formula. Backend
// texts (names, reasons) may start with anything, so such a text cell is
// written with a leading apostrophe, which shows it as the text it is.
const FORMULA_START = /^[=+\-@\t\r]/;

function field(value: string): string {
  return /[",\n\r]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}

function textField(value: string): string {
  return field(FORMULA_START.test(value) ? `'${value}` : value);
}

/**
 * One line per driver in the given order, with the number from `numbers`
 * (by driver key) or else the record's own phone. Lines end with a line feed,
 * the last one without.
 */
export function recommendationsCsv(
  drivers: readonly DriverRecommendation[],
  numbers: ReadonlyMap<string, string>,
): string {
  const lines = [CSV_HEADER.join(',')];
  for (const d of drivers) {
    lines.push(
      [
        textField(d.name),
        // Digits (a revealed number), or the backend's phone at worst: never a formula's start.
        field(numbers.get(driverKey(d)) ?? d.phone),
        textField(d.plate),
        textField(d.vehicleLength),
        textField(d.route),
        field(String(d.priorDealCount)),
        textField(d.reasons),
      ].join(','),
    );
  }
  return BOM + lines.join('\n');
}
