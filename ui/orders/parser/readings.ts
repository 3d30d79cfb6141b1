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
 * Digits grouped by thousands with a comma, ASCII or full-width: "8,000",
 * "1，234，567". A group starts after no digit, ".", or digit and comma, so
 * each run of groups is tried once from its first digit; "1234,567" and
 * "8,00" are no groups.
 */
const GROUPED_DIGITS = /(?<![\d.]|\d[,，])\d{1,3}(?:[,，]\d{3})+(?!\d)/gu;

/**
 * The text with thousands separators taken out of its numbers, so "运费8,000"
 * and "8，000元" are 8000 yuan, not 8 (and the full-width comma inside a
 * number no longer splits the message into clauses).
 */
export function ungroupDigits(text: string): string {
  return text.replace(GROUPED_DIGITS, (digits) => digits.replace(/[,，]/gu, ''));
}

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

/** The first number of a text as written ("20吨" gives "20", "1,200" 1200), or "". */
export function numberText(text: string): string {
  return NUMBER.exec(ungroupDigits(text))?.[0] ?? '';
}

/**
 * The freight of a text in yuan: its first number, times ten thousand when
 * "万" follows it ("1.2万" is 12000, rounded to the yuan). The shift is done
 * on the digits, so a long number never turns into an exponent text.
 */
export function freightText(written: string): string {
  const text = ungroupDigits(written);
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

/**
 * The eleven digits of a mobile number, also written in groups of 3-4-4
 * apart by a space or a hyphen ("138 0013 8000"), the way people read a
 * number out; the digits are taken from it later.
 */
export const MOBILE_DIGITS = String.raw`1[3-9]\d[\s-]?\d{4}[\s-]?\d{4}`;
/** The country code that may come before a mobile number: "86" or "+86", glued or apart. */
export const COUNTRY_CODE = String.raw`(?:\+?86[\s-]?)?`;
/**
 * A mobile number standing alone among digits, after an optional country
 * code; the number is group 1. "+86 138 0013 8000" is 13800138000, not the
 * thirteen digits with the code.
 */
export const MOBILE = String.raw`(?<!\d)${COUNTRY_CODE}(${MOBILE_DIGITS})(?!\d)`;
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

// A typed field holds its value alone: the number with the units a pasted
// label line may carry after it, and nothing else. "20-30吨" or "8000元/车"
// are refused rather than read as their first number.
const WEIGHT_FIELD = /^\d+(?:\.\d+)?\s*吨?$/u;
const FREIGHT_FIELD = /^\d+(?:\.\d+)?(?:\s*万)?\s*(?:元|块钱|块)?$/u;

/**
 * The tons typed into a weight field, read as a pasted weight is ("20吨" is
 * 20): "" when blank, undefined when the text is no weight.
 */
export function weightFieldText(text: string): string | undefined {
  const value = ungroupDigits(text.trim());
  if (!value) return '';
  return WEIGHT_FIELD.test(value) ? numberText(value) : undefined;
}

/**
 * The yuan typed into a freight field, read as a pasted freight is ("1.2万"
 * is 12000, "8,000元" 8000): "" when blank, undefined when the text is no
 * freight.
 */
export function freightFieldText(text: string): string | undefined {
  const value = ungroupDigits(text.trim());
  if (!value) return '';
  return FREIGHT_FIELD.test(value) ? freightText(value) : undefined;
}
