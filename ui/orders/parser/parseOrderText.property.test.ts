import fc from 'fast-check';
import { describe, expect, it } from 'vitest';

import { TODAY } from './parse.cases';
import { type OrderParse, parseOrderText } from './parseOrderText';
import { CARGO_WORDS, LINE_LABELS, STOP_WORDS, TRUCK_WORDS } from './vocabulary';

const TEXT_FIELDS = [
  'name',
  'phone',
  'origin',
  'dest',
  'cargo',
  'weight',
  'vehicle',
  'length',
  'time',
  'freight',
  'remark',
  'missed',
  'summary',
] as const;

/** A lone surrogate: a UTF-16 unit no well-formed text holds. */
const LONE_SURROGATE = /[\ud800-\udfff]/u;

function holdsShape(p: OrderParse) {
  expect(p.phone).toMatch(/^\d*$/u);
  for (const n of [p.weight, p.length, p.freight]) expect(n).toMatch(/^(?:\d+(?:\.\d+)?)?$/u);
  expect(p.time).toMatch(/^(?:\d{4}-\d{2}-\d{2})?$/u);
  expect(p.isEmpty).toBe(p.summary === '');
  for (const word of p.missed ? p.missed.split(' ') : []) {
    expect(word).not.toBe('');
    expect(STOP_WORDS.has(word)).toBe(false);
  }
}

// Any code point, with the awkward ones drawn often: astral characters, lone
// surrogates, controls, line breaks and the full-width space.
const anyUnit = fc.oneof(
  fc.string({ unit: 'binary', minLength: 1, maxLength: 1 }),
  fc.constantFrom(
    '\ud83d',
    '\ude4f',
    '\ud83d\ude4f',
    '\u0000',
    '\u0007',
    '\r',
    '\n',
    '\r\n',
    '\u3000',
    '\u2028',
    '\ufeff',
  ),
);

// Pieces of freight chat: the parser's own words, labels, colons, numbers
// with 米/吨/元/万, phones, dates and separators, in random order.
const chatPiece = fc.oneof(
  fc.constantFrom(...TRUCK_WORDS, ...CARGO_WORDS, ...STOP_WORDS),
  fc.constantFrom(
    ...LINE_LABELS.flatMap(([, words]) => words),
    '老客户',
    '从',
    '由',
    '发往',
    '到',
    '至',
    '→',
    '—',
    '-',
    '->',
  ),
  fc.constantFrom(
    '：',
    ':',
    '是',
    ' ',
    '\u3000',
    '，',
    '。',
    '；',
    '、',
    '|',
    '｜',
    '/',
    '\n',
    '\r\n',
    '【',
    '】',
    '🙏',
  ),
  fc.constantFrom('米', '吨', '元', '块', '块钱', '万', '号', '日', '月', '.', '+86', '86'),
  fc.constantFrom('今天', '明天', '大后天', '下周', '周', '星期', '一', '三', '日', '天', '上午', '2026'),
  fc.constantFrom('上海', '广州', '山东临沂', '张三', '王经理', '雨布', '要', '需'),
  fc.stringMatching(/^\d{1,12}(?:\.\d{1,3})?$/u),
  fc.stringMatching(/^1[3-9]\d{9}$/u),
  fc.string({ unit: 'binary', maxLength: 3 }),
  fc.string({ unit: fc.constantFrom('🙏', '𠀀', '货', '1', 'a'), minLength: 1, maxLength: 50 }),
);
const chatWords = fc.array(chatPiece, { maxLength: 30 }).map((pieces) => pieces.join(''));
// A label whose value is counted in characters ("1 to 40 characters other
// than white space"), then a long run with astral characters that reaches
// past the count.
const countedValue = fc
  .tuple(
    fc.constantFrom('备注', '说明', '装货时间', '装车时间'),
    fc.constantFrom('', '：', ' '),
    fc.string({ unit: fc.constantFrom('🙏', '𠀀', '货', '1', 'a'), minLength: 20, maxLength: 50 }),
  )
  .map((parts) => parts.join(''));
const labelledLine = fc
  .tuple(fc.constantFrom(...LINE_LABELS.flatMap(([, words]) => words)), fc.constantFrom('：', ':', ' ：'), chatWords)
  .map((parts) => parts.join(''));
const chatText = fc
  .array(fc.oneof(chatWords, labelledLine), { minLength: 1, maxLength: 6 })
  .chain((lines) => fc.constantFrom('\n', '\r\n').map((br) => lines.join(br)));

describe('parseOrderText on any text', () => {
  it('never throws, is deterministic and answers well-shaped fields', () => {
    fc.assert(
      fc.property(fc.oneof(fc.string({ unit: anyUnit, maxLength: 80 }), chatText), (text) => {
        const p = parseOrderText(text, TODAY);
        expect(parseOrderText(text, TODAY)).toEqual(p);
        holdsShape(p);
      }),
      { numRuns: 2000 },
    );
  });

  it('gives well-formed texts for well-formed input', () => {
    fc.assert(
      fc.property(
        fc
          .oneof(chatText, countedValue, fc.string({ unit: 'binary', maxLength: 80 }))
          .filter((t) => !LONE_SURROGATE.test(t)),
        (text) => {
          const p = parseOrderText(text, TODAY);
          for (const field of TEXT_FIELDS) expect(p[field]).not.toMatch(LONE_SURROGATE);
        },
      ),
      { numRuns: 2000 },
    );
  });
});
