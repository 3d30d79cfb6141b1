// The order text parser: a chat message pasted by an employee in, the order
// form's fields out. Rule-based and pure: the text and today's date (UTC+8)
// are all it reads.
//
// Every pattern carries the `u` flag, so a length such as "1 to 40
// characters" counts code points and a cut never splits an emoji. A whole
// chat log pasted by mistake must not freeze the window, so every repeat is
// bounded or starts where no earlier start could have matched (a number never
// starts right after a digit): each rule costs one pass over the text.

import { loadingDate } from './dates';
import {
  COUNTRY_CODE,
  freightText,
  LANDLINE,
  lengthText,
  MOBILE,
  MOBILE_DIGITS,
  numberText,
  phoneText,
  SPOKEN_LENGTH,
  ungroupDigits,
} from './readings';
import { CARGO_WORDS, LINE_LABELS, type ParsedField, STOP_WORDS, TRUCK_WORDS } from './vocabulary';

export interface OrderParse {
  name: string;
  /** Digits only. */
  phone: string;
  origin: string;
  dest: string;
  cargo: string;
  /** A number as text, or "". */
  weight: string;
  vehicle: string;
  /** A number as text, or "". */
  length: string;
  /** The loading date, "YYYY-MM-DD", or "". */
  time: string;
  /** A number as text (yuan), or "". */
  freight: string;
  remark: string;
  /** The words nothing claimed, separated by spaces. */
  missed: string;
  /** What was recognised, for the user: the present parts joined by "、". */
  summary: string;
  /** True when nothing was recognised (the summary is empty). */
  isEmpty: boolean;
}

type Fields = Record<ParsedField, string>;

const HAN = '[\\u4e00-\\u9fa5]';
const PLACE_CHAR = '[\\u4e00-\\u9fa5A-Za-z0-9]';
const NUMBER = '\\d+(?:\\.\\d+)?';
/** Between a label and its value: optional white space, an optional colon, optional white space. */
const COLON = '\\s*[:：]?\\s*';
const labels = (...words: string[]) => `(?:${words.join('|')})`;

interface InlineRule {
  field: ParsedField;
  pattern: RegExp;
  /** The value of a match; group 1 unless said otherwise. */
  value?: (m: RegExpExecArray) => string;
}

// Tried in this order on the free text, each once, at its first match. The
// matched span is cut out even when the field already has a value, so a
// second phone number after "电话…" disappears instead of staying behind.
const INLINE_RULES: InlineRule[] = [
  {
    field: 'name',
    pattern: new RegExp(
      `${labels('货主', '姓名', '联系人', '老客户')}${COLON}(${HAN}{2,4}?)(?=微信|电话|手机|说|\\s|$)`,
      'u',
    ),
  },
  // "电话 +86 138 0013 8000" is labelled as much as "电话13800138000" is: a
  // country code and groups do not hand the number over to a later mobile.
  {
    field: 'phone',
    pattern: new RegExp(
      `${labels('电话', '手机', '手机号', '联系电话')}\\s*[:：是]?\\s*${COUNTRY_CODE}(${MOBILE_DIGITS})`,
      'u',
    ),
  },
  {
    field: 'origin',
    pattern: new RegExp(
      `${labels('装货地', '装货', '出发地', '出发', '起点', '发货地')}${COLON}(${PLACE_CHAR}{2,16})`,
      'u',
    ),
  },
  {
    field: 'dest',
    pattern: new RegExp(
      `${labels('卸货地', '卸货', '到达地', '到达', '终点', '收货地')}${COLON}(${PLACE_CHAR}{2,16})`,
      'u',
    ),
  },
  { field: 'cargo', pattern: new RegExp(`${labels('货物', '货名', '品名')}${COLON}(${PLACE_CHAR}{1,16})`, 'u') },
  { field: 'weight', pattern: new RegExp(`${labels('吨位', '重量')}${COLON}(${NUMBER})\\s*吨?`, 'u') },
  { field: 'vehicle', pattern: new RegExp(`车型${COLON}(${PLACE_CHAR}{1,8})`, 'u') },
  // "车长9米6" is 9.6 m: the spoken shape first, else a number.
  { field: 'length', pattern: new RegExp(`车长${COLON}(\\d+\\s*米\\d(?!\\d)|${NUMBER}\\s*米?)`, 'u') },
  { field: 'time', pattern: new RegExp(`${labels('装货时间', '装车时间')}${COLON}(\\S{1,24})`, 'u') },
  // "运费1.2万" keeps its "万": the freight is then read in ten thousands.
  {
    field: 'freight',
    pattern: new RegExp(`${labels('运费', '运价', '价格', '报价')}${COLON}(${NUMBER}(?:\\s*万)?)\\s*[元块]?`, 'u'),
  },
  { field: 'remark', pattern: new RegExp(`${labels('备注', '说明')}${COLON}(\\S{1,40})`, 'u') },
  { field: 'phone', pattern: new RegExp(MOBILE, 'u') },
  { field: 'phone', pattern: new RegExp(LANDLINE, 'u'), value: (m) => m[0] },
  { field: 'freight', pattern: new RegExp(`(?<!\\d)(${NUMBER}(?:\\s*万)?)\\s*(?:元|块钱|块)`, 'u') },
  { field: 'weight', pattern: new RegExp(`(?<!\\d)(${NUMBER})\\s*吨`, 'u') },
  { field: 'length', pattern: new RegExp(SPOKEN_LENGTH, 'u'), value: (m) => `${m[1]}.${m[2]}` },
  { field: 'length', pattern: new RegExp(`(?<!\\d)(${NUMBER})\\s*米`, 'u') },
];

const LINE_BREAK = /\r\n|\r|\n/u;
const LABELLED_LINES = LINE_LABELS.map(
  ([field, words]) => [field, new RegExp(`^${labels(...words)}\\s*[:：]`, 'u')] as const,
);
// A "/" inside a date that begins with a four-digit year survives; every
// other "/" separates like a comma.
const SLASH_OR_DATE = /(?<!\d)\d{4}[-/.]\d{1,2}[-/.]\d{1,2}|\//gu;
const SEPARATORS = /[，。；、|｜]+/gu;
// A date with its year in characters ("2026年5月3日") is one time word, so
// the year stays with the month and day.
const TIME_WORDS =
  /今天|明天|后天|大后天|今晚|明早|上午|中午|下午|晚上|凌晨|下周[一二三四五六日天]?|周[一二三四五六日天]|星期[一二三四五六日天]|\d{4}年\d{1,2}月\d{1,2}[日号]?|\d{1,2}月\d{1,2}[日号]?|\d{4}[-/.]\d{1,2}[-/.]\d{1,2}/gu;
const FROM_TO = new RegExp(`[从由]\\s*(${HAN}{2,8}?)\\s*(?:发往|发到|送到|运到|去|到|至)\\s*(${HAN}{2,8})`, 'u');
const PLACE_TO_PLACE = new RegExp(`(${HAN}{2,8})\\s*(?:到|至|发往|发到|发|去|->|→|—|-)\\s*(${HAN}{2,8})`, 'u');
const FILLERS = /帮我记一下|微信说了|记一下/gu;
const NAME_WORD = new RegExp(`^${HAN}{2,4}$`, 'u');
const CARGO_WORD = new RegExp(`^${HAN}{2,6}$`, 'u');
const TRUCK_WORD_SET = new Set(TRUCK_WORDS);
const CARGO_WORD_SET = new Set(CARGO_WORDS);

const collapse = (text: string) => text.replace(/\s+/gu, ' ').trim();

function emptyFields(): Fields {
  return {
    name: '',
    phone: '',
    origin: '',
    dest: '',
    cargo: '',
    weight: '',
    vehicle: '',
    length: '',
    time: '',
    freight: '',
    remark: '',
  };
}

/** The field and value of a "label：value" line, or undefined when the line is free text. */
function labelledLine(line: string): [ParsedField, string] | undefined {
  for (const [field, label] of LABELLED_LINES) {
    const m = label.exec(line);
    if (!m) continue;
    const value = line.slice(m[0].length).trim();
    if (value) return [field, value];
  }
  return undefined;
}

/** The text with the span [from, to) replaced by a space, white space collapsed. */
const cut = (text: string, from: number, to: number) => collapse(`${text.slice(0, from)} ${text.slice(to)}`);

/**
 * The order form's fields read from a pasted chat message, with `today`
 * ("YYYY-MM-DD", UTC+8) for relative dates. Never throws.
 */
export function parseOrderText(text: string, today: string): OrderParse {
  const fields = emptyFields();
  const set = (field: ParsedField, value: string) => {
    const trimmed = value.trim();
    if (trimmed && !fields[field]) fields[field] = trimmed;
  };

  const free: string[] = [];
  for (const raw of text.split(LINE_BREAK)) {
    const line = raw.trim();
    if (!line) continue;
    const labelled = labelledLine(line);
    if (labelled) fields[labelled[0]] = labelled[1];
    else free.push(line);
  }

  // Thousands separators leave the numbers before the commas split clauses.
  let rest = collapse(
    ungroupDigits(free.join(' '))
      .replace(SEPARATORS, ' ')
      .replace(SLASH_OR_DATE, (m) => (m === '/' ? ' ' : m)),
  );

  for (const rule of INLINE_RULES) {
    const m = rule.pattern.exec(rest);
    if (!m) continue;
    set(rule.field, rule.value ? rule.value(m) : (m[1] ?? ''));
    rest = cut(rest, m.index, m.index + m[0].length);
  }

  if (!fields.vehicle) {
    const word = TRUCK_WORDS.find((w) => rest.includes(w));
    if (word) {
      fields.vehicle = word.endsWith('车') && word.length > 2 ? word.slice(0, -1) : word;
      rest = rest.replace(word, ' ');
    }
  }
  if (!fields.cargo) {
    const word = CARGO_WORDS.find((w) => rest.includes(w));
    if (word) {
      fields.cargo = word;
      rest = rest.replace(word, ' ');
    }
  }
  if (!fields.time) {
    const words = rest.match(TIME_WORDS);
    if (words) {
      fields.time = words.join('');
      rest = rest.replace(TIME_WORDS, ' ');
    }
  }
  rest = collapse(rest);

  if (!fields.origin || !fields.dest) {
    const route = FROM_TO.exec(rest) ?? PLACE_TO_PLACE.exec(rest);
    if (route) {
      set('origin', route[1]!);
      set('dest', route[2]!);
      rest = cut(rest, route.index, route.index + route[0].length);
    }
  }

  rest = collapse(rest.replace(FILLERS, ' '));

  const leftovers: string[] = [];
  for (const word of rest ? rest.split(' ') : []) {
    if (
      !fields.name &&
      NAME_WORD.test(word) &&
      !STOP_WORDS.has(word) &&
      !CARGO_WORD_SET.has(word) &&
      !TRUCK_WORD_SET.has(word)
    ) {
      fields.name = word;
    } else if (!fields.cargo && CARGO_WORD.test(word) && !STOP_WORDS.has(word)) {
      fields.cargo = word;
    } else if (!STOP_WORDS.has(word)) {
      leftovers.push(word);
    }
  }

  // Without a remark, the wishes left over ("要雨布", "需押车") make one.
  let missed = leftovers;
  if (!fields.remark) {
    const isWish = (word: string) => word.startsWith('要') || word.startsWith('需');
    fields.remark = leftovers.filter(isWish).join('');
    missed = leftovers.filter((word) => !isWish(word));
  }

  const parse: OrderParse = {
    name: fields.name,
    phone: phoneText(fields.phone),
    origin: fields.origin.trim(),
    dest: fields.dest.trim(),
    cargo: fields.cargo,
    weight: numberText(fields.weight),
    vehicle: fields.vehicle.trim(),
    length: lengthText(fields.length),
    time: loadingDate(fields.time, today),
    freight: freightText(fields.freight),
    remark: fields.remark.trim(),
    missed: missed.join(' '),
    summary: '',
    isEmpty: true,
  };
  parse.summary = summaryOf(parse);
  parse.isEmpty = parse.summary === '';
  return parse;
}

function summaryOf(p: OrderParse): string {
  const parts = [p.name, p.phone];
  if (p.origin || p.dest) parts.push(`${p.origin || '?'}→${p.dest || '?'}`);
  parts.push(
    p.cargo,
    p.weight && `${p.weight}吨`,
    p.vehicle,
    p.length && `${p.length}米`,
    p.time,
    p.freight && `运费${p.freight}`,
    p.remark && `备注${p.remark}`,
  );
  return parts.filter(Boolean).join('、');
}
