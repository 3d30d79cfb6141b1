// Coercions, formats and countdowns shared by every view.
//
// Backend answers are untyped JSON: views read each field through the
// coercions below and never trust a field's type. Every date and time the
// interface computes or shows is China Standard Time (UTC+8) whatever the
// machine's zone. China keeps no daylight saving, so shifting an epoch time
// by eight hours and reading its UTC fields gives the exact wall clock.

export type JsonObject = Record<string, unknown>;

// ---------------------------------------------------------------- coercions

/** The value when it is a non-array object, else undefined. */
export function asObject(value: unknown): JsonObject | undefined {
  if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
    return value as JsonObject;
  }
  return undefined;
}

/** The objects of an array (other elements dropped); an empty list for anything else. */
export function asObjectList(value: unknown): JsonObject[] {
  if (!Array.isArray(value)) return [];
  const out: JsonObject[] = [];
  for (const item of value) {
    const obj = asObject(item);
    if (obj) out.push(obj);
  }
  return out;
}

const DECIMAL = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

function readNumber(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value === 'string' && DECIMAL.test(value)) {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

/** A finite number, or a decimal text read as one; 0 for anything else. */
export function asNumber(value: unknown): number {
  return readNumber(value) ?? 0;
}

/** Like asNumber, but undefined for missing, null, empty or unreadable values. */
export function asOptionalNumber(value: unknown): number | undefined {
  if (value === undefined || value === null || value === '') return undefined;
  return readNumber(value);
}

/** The value when it is a string, else the empty text. */
export function asText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** True only for true, 1, "1" and "true". */
export function asFlag(value: unknown): boolean {
  return value === true || value === 1 || value === '1' || value === 'true';
}

// ------------------------------------------------------------------ formats

const moneyFormat = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 2 });

/** "¥" and the grouped amount with at most two decimals; "—" when absent. */
export function formatMoney(value: number | null | undefined): string {
  if (value === null || value === undefined || Number.isNaN(value)) return '—';
  const text = moneyFormat.format(value);
  // A tiny negative amount rounds to "-0": show it as plain zero.
  return `¥${text === '-0' ? '0' : text}`;
}

/** A backend time text cut to "YYYY-MM-DD HH:MM". */
export function shortTime(value: string): string {
  if (!value) return '';
  return value
    .replace('T', ' ')
    .replace(/\.\d+Z?$/, '')
    .slice(0, 16);
}

const CHINA_OFFSET_MS = 8 * 3600 * 1000;
const DAY_MS = 24 * 3600 * 1000;

function pad2(n: number): string {
  return Number.isFinite(n) ? String(n).padStart(2, '0') : '00';
}

function pad4(n: number): string {
  return Number.isFinite(n) ? String(n).padStart(4, '0') : '00';
}

// The UTC+8 wall clock of an epoch time, as the UTC fields of a shifted Date.
function chinaClock(ms: number): Date {
  return new Date(ms + CHINA_OFFSET_MS);
}

function instantMs(at: Date | number): number {
  return typeof at === 'number' ? at : at.getTime();
}

/** An instant as "YYYY-MM-DD HH:MM:SS" in UTC+8; unproducible parts read "00". */
export function chinaTime(at: Date | number = Date.now()): string {
  const c = chinaClock(instantMs(at));
  return (
    `${pad4(c.getUTCFullYear())}-${pad2(c.getUTCMonth() + 1)}-${pad2(c.getUTCDate())} ` +
    `${pad2(c.getUTCHours())}:${pad2(c.getUTCMinutes())}:${pad2(c.getUTCSeconds())}`
  );
}

/** China time of now plus the given hours. */
export function hoursFromNow(hours: number, now: number = Date.now()): string {
  return chinaTime(now + hours * 3600 * 1000);
}

/** The current UTC+8 calendar date, "YYYY-MM-DD". */
export function today(now: number = Date.now()): string {
  return chinaTime(now).slice(0, 10);
}

/** 09:00:00 of the UTC+8 day after today. */
export function tomorrowNine(now: number = Date.now()): string {
  return `${addDays(today(now), 1)} 09:00:00`;
}

/** A time text that names its zone: "Z" or an offset right after the time. */
const ZONED_TIME = /\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})$/i;

/**
 * "HH:MM" in UTC+8 of an epoch time in milliseconds or a time text; "--:--"
 * when empty or unreadable. A text without a zone is a backend wall-clock
 * time in UTC+8, read the way the countdowns read it, never in the machine's
 * own zone.
 */
export function clockTime(value: number | string | null | undefined): string {
  if (value === null || value === undefined || value === '' || value === 0) return '--:--';
  let ms: number | undefined;
  if (typeof value === 'number') ms = value;
  else if (/^\s*\d+\s*$/.test(value)) ms = Number(value);
  else if (ZONED_TIME.test(value.trim())) ms = Date.parse(value.trim());
  else ms = msUntil(value, 0);
  if (ms === undefined || !Number.isFinite(ms) || ms === 0) return '--:--';
  return chinaTime(ms).slice(11, 16);
}

function parseDate(date: string): { y: number; m: number; d: number } | undefined {
  const match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(date.trim());
  if (!match) return undefined;
  return { y: Number(match[1]), m: Number(match[2]), d: Number(match[3]) };
}

function formatUtcDate(ms: number): string {
  const c = new Date(ms);
  return `${pad4(c.getUTCFullYear())}-${pad2(c.getUTCMonth() + 1)}-${pad2(c.getUTCDate())}`;
}

/** A "YYYY-MM-DD" date moved by n calendar days; an unreadable date comes back as given. */
export function addDays(date: string, n: number): string {
  const p = parseDate(date);
  if (!p) return date;
  return formatUtcDate(Date.UTC(p.y, p.m - 1, p.d) + n * DAY_MS);
}

/** Monday 0 … Sunday 6 for a "YYYY-MM-DD" date (0 when unreadable). */
export function weekdayIndex(date: string): number {
  const p = parseDate(date);
  if (!p) return 0;
  return (new Date(Date.UTC(p.y, p.m - 1, p.d)).getUTCDay() + 6) % 7;
}

export interface DateRange {
  from: string;
  to: string;
}

/** The dates of a period key: "all", "today", "week", "d30", else the current month. */
export function periodRange(key: string, now: number = Date.now()): DateRange {
  const t = today(now);
  switch (key) {
    case 'all':
      return { from: '', to: '' };
    case 'today':
      return { from: t, to: t };
    case 'week':
      return { from: addDays(t, -6), to: t };
    case 'd30':
      return { from: addDays(t, -29), to: t };
    default:
      return { from: `${t.slice(0, 8)}01`, to: t };
  }
}

// --------------------------------------------------------------- countdowns

/** Milliseconds from now until a backend time text (UTC+8 wall clock), or undefined. */
export function msUntil(value: string, now: number = Date.now()): number | undefined {
  const text = value
    .trim()
    .replace('T', ' ')
    .replace(/\.\d+Z?$/, '')
    .slice(0, 19);
  if (text.length < 16) return undefined;
  const blank = text.indexOf(' ');
  const datePart = blank < 0 ? text : text.slice(0, blank);
  const timePart = blank < 0 ? '00:00:00' : text.slice(blank + 1);
  const [year, month, day] = datePart.split('-').map(Number);
  const [hour, minute, second] = timePart.split(':').map(Number);
  const parts = [year, month, day, hour, minute];
  if (parts.some((n) => n === undefined || Number.isNaN(n))) return undefined;
  const sec = second === undefined || Number.isNaN(second) ? 0 : second;
  const at = Date.UTC(year!, month! - 1, day!, hour! - 8, minute!, sec);
  return at - now;
}

function two(n: number): string {
  return String(n).padStart(2, '0');
}

/** "HH:MM:SS" for a duration; from 24 hours on "N天 HH:MM:SS". */
export function countdownText(ms: number): string {
  const total = Math.max(0, Math.floor((Number.isFinite(ms) ? ms : 0) / 1000));
  const days = Math.floor(total / 86400);
  const hours = Math.floor(total / 3600) % 24;
  const minutes = Math.floor(total / 60) % 60;
  const seconds = total % 60;
  const clock = `${two(hours)}:${two(minutes)}:${two(seconds)}`;
  return days > 0 ? `${days}天 ${clock}` : clock;
}

/** A labelled countdown to a backend time text, or "已到期" once it has passed. */
export function deadlineText(value: string, label = '', now: number = Date.now()): string {
  const ms = msUntil(value, now);
  if (ms === undefined) return label;
  if (ms <= 0) return label ? `${label} 已到期` : '已到期';
  return label ? `${label} ${countdownText(ms)}` : countdownText(ms);
}

/** The digits of a typed or answered phone number. */
export function phoneDigits(text: string): string {
  return text.replace(/\D/g, '');
}
