// Readings of one field's text: the number of a weight, a length or a
// freight, and the digits of a phone. Shared by the parser and by the
// order's reference card, which reads lengths the same way.

/**
 * A length written the spoken way, "9米6" or "17 米5": whole digits that
 * follow no digit or ".", "米" (white space only before it) and one digit
 * right after it, with no digit after that. "9.6米 2台" and "13米 12点" are
 * not of this shape; they are a number followed by other words.
 */
export const SPOKEN_LENGTH = String.raw`(?<![\d.])(\d+)\s*米(\d)(?!\d)`;

const LENGTH = new RegExp(`${SPOKEN_LENGTH}|\\d+(?:\\.\\d+)?`, 'u');
const NUMBER = /\d+(?:\.\d+)?/u;
const TEN_THOUSANDS = /(\d+)(?:\.(\d+))?\s*万/uy;

/**
 * The first length written in a text as a number text: a spoken "9米6" gives
 * "9.6", anything else the first number; "" when the text has no digits.
 */
export function lengthText(text: string): string {
  const m = LENGTH.exec(text);
  if (!m) return '';
  return m[1] !== undefined ? `${m[1]}.${m[2]}` : m[0];
}

/** The first length in metres written in a text ("9米6" is 9.6), or undefined. */
export function readLength(text: string): number | undefined {
  const found = lengthText(text);
  return found ? Number(found) : undefined;
}

/** The first number of a text as written ("20吨" gives "20"), or "". */
export function numberText(text: string): string {
  return NUMBER.exec(text)?.[0] ?? '';
}

/**
 * The freight of a text in yuan: its first number, times ten thousand when
 * "万" follows it ("1.2万" is 12000, rounded to the yuan). The shift is done
 * on the digits, so a long number never turns into an exponent text.
 */
export function freightText(text: string): string {
  const m = NUMBER.exec(text);
  if (!m) return '';
  TEN_THOUSANDS.lastIndex = m.index;
  const wan = TEN_THOUSANDS.exec(text);
  if (!wan) return m[0];
  const fraction = wan[2] ?? '';
  let digits = wan[1] + fraction.padEnd(4, '0').slice(0, 4);
  if (fraction.length > 4 && fraction[4]! >= '5') digits = plusOne(digits);
  return digits.replace(/^0+(?=\d)/u, '');
}

function plusOne(digits: string): string {
  let i = digits.length - 1;
  while (i >= 0 && digits[i] === '9') i--;
  if (i < 0) return `1${'0'.repeat(digits.length)}`;
  return digits.slice(0, i) + String(Number(digits[i]) + 1) + '0'.repeat(digits.length - i - 1);
}

/** A mobile number, optionally after "86" or "+86", standing alone among digits; the eleven digits are group 1. */
export const MOBILE = String.raw`(?<!\d)(?:\+?86)?(1[3-9]\d{9})(?!\d)`;
/** A landline: "0", two or three digits, an optional "-", seven or eight digits, standing alone among digits. */
export const LANDLINE = String.raw`(?<!\d)0\d{2,3}-?\d{7,8}(?!\d)`;

const PHONE_NUMBER = new RegExp(`${MOBILE}|${LANDLINE}`, 'u');

/**
 * The phone of a phone field: the digits of its first mobile or landline, so
 * that "13800138000 13900139000" is one number, not 22 digits; without one of
 * those shapes every digit of the field ("138-0013-8000").
 */
export function phoneText(text: string): string {
  const m = PHONE_NUMBER.exec(text);
  const found = m ? (m[1] ?? m[0]) : text;
  return found.replace(/\D+/gu, '');
}
