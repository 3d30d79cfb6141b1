// Local reminders: a system notification on this machine 30 minutes before
// an agreed time with a shipper or a contact, plus a calendar file with the
// same appointment so the system calendar reminds even while the client is
// closed. The backend knows nothing of them.
//
// The store in local storage is the truth; timers live only while the page
// runs. Every start prunes the store and arms one timer per reminder again.
// Also here: the per-day list of due appointments the due pop-up has shown.

import { forgetNotificationRefusal, saveDownload } from '../frame/api';
import { asNumber, asText, msUntil, today } from '../frame/helpers';
import { calendarFileName, calendarText } from './calendar';

export interface Reminder {
  /** Identity: a reminder with the same key replaces the stored one. */
  key: string;
  title: string;
  body: string;
  /** The appointment time as given (backend time text, UTC+8 wall clock). */
  at: string;
  /** When to notify, epoch milliseconds. */
  fireAt: number;
}

export const REMINDERS_KEY = 'kr.desktop.reminders';

/**
 * What scheduling did: a reminder stored with notifications allowed, one
 * stored while they are not (it will not show until they are), or none at
 * all because the reminder time has already passed.
 */
export type ReminderOutcome = 'armed' | 'not_allowed' | 'none';

/** What became of the calendar file: saved, not saved, or none made (the time is past or does not read). */
export type CalendarOutcome = 'saved' | 'failed' | 'none';

/** Shown when the host could not save the calendar file; the backend call itself went through. */
export const CALENDAR_FAILED_TEXT = '日历文件保存失败';

const LEAD_REMINDER_LEAD_MS = 30 * 60 * 1000;
const CONTACT_REMINDER_LEAD_MS = 30 * 60 * 1000;

/** How late a reminder may still notify (at storing, at start, when a timer ends). */
const GRACE_MS = 60 * 1000;
/** A reminder due now is still shown a moment later, not in the caller's stack. */
const SOONEST_MS = 1000;
/** Just under the longest delay a web-view timer takes (2^31 − 1 ms); longer waits arm again. */
const MAX_TIMER_MS = 2_147_000_000;

const timers = new Map<string, ReturnType<typeof setTimeout>>();

// ------------------------------------------------------------------- store

/** The stored reminders; anything unreadable reads as none. */
export function readReminders(): Reminder[] {
  let value: unknown;
  try {
    value = JSON.parse(localStorage.getItem(REMINDERS_KEY) ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const out: Reminder[] = [];
  for (const item of value) {
    if (item === null || typeof item !== 'object' || Array.isArray(item)) continue;
    const entry = item as Record<string, unknown>;
    if (typeof entry.key !== 'string' || typeof entry.fireAt !== 'number') continue;
    out.push({
      key: entry.key,
      title: asText(entry.title),
      body: asText(entry.body),
      at: asText(entry.at),
      fireAt: entry.fireAt,
    });
  }
  return out;
}

function writeReminders(list: Reminder[]): void {
  try {
    localStorage.setItem(REMINDERS_KEY, JSON.stringify(list));
  } catch {
    // A full or blocked storage loses the reminder, never the caller's action.
  }
}

// ------------------------------------------------------------ notifications

function notificationApi(): typeof Notification | undefined {
  return typeof Notification === 'function' ? Notification : undefined;
}

async function requestPermission(api: typeof Notification): Promise<boolean> {
  try {
    // Older WebKit answers through the callback only, newer through the promise.
    const answer = await new Promise<NotificationPermission>((resolve) => {
      const promise = api.requestPermission(resolve) as Promise<NotificationPermission> | undefined;
      promise?.then(resolve, () => resolve('denied'));
    });
    return answer === 'granted';
  } catch {
    return false;
  }
}

/** Whether notifications may show; asks an undecided user once per call. */
export async function ensureNotificationPermission(): Promise<boolean> {
  const api = notificationApi();
  if (!api) return false;
  if (api.permission === 'granted') return true;
  if (api.permission === 'denied') return false;
  return requestPermission(api);
}

/** Whether system notifications may show now; `unsupported` when the web view has none. */
export function notificationState(): 'allowed' | 'not_allowed' | 'unsupported' {
  const api = notificationApi();
  if (!api) return 'unsupported';
  return api.permission === 'granted' ? 'allowed' : 'not_allowed';
}

/**
 * Asks the user for notifications again, an earlier "不允许" included: the
 * host keeps that answer for good until it is told to forget it. Call it
 * from a click, since the web view puts the question only inside a user
 * gesture (which lasts a few seconds, well past the host's quick answer).
 * Whether notifications may show now.
 */
export async function askNotificationsAgain(): Promise<boolean> {
  const api = notificationApi();
  if (!api) return false;
  if (api.permission === 'granted') return true;
  try {
    await forgetNotificationRefusal();
  } catch {
    // Outside the desktop window there is no kept answer to forget.
  }
  return requestPermission(api);
}

const GESTURES = ['click', 'keydown'] as const;
let gestureAskArmed = false;

/**
 * The web view refuses a permission request made outside a user gesture
 * without asking anyone: the answer is "denied" while the permission stays
 * "default". The start-up question is then asked at the user's first click
 * or key press, once.
 */
function askOnFirstGesture(): void {
  const api = notificationApi();
  if (!api || api.permission !== 'default' || gestureAskArmed) return;
  gestureAskArmed = true;
  const ask = () => {
    for (const type of GESTURES) document.removeEventListener(type, ask, true);
    gestureAskArmed = false;
    if (api.permission === 'default') void ensureNotificationPermission();
  };
  for (const type of GESTURES) document.addEventListener(type, ask, true);
}

function notify(reminder: Reminder): void {
  const api = notificationApi();
  if (!api || api.permission !== 'granted') return;
  try {
    // The key as tag: a newer notification of the same appointment replaces the older.
    new api(reminder.title, { body: reminder.body, tag: reminder.key });
  } catch {
    // Nothing to tell the user that the missing notification does not.
  }
}

// ------------------------------------------------------------------ timers

function clearTimer(key: string): void {
  const timer = timers.get(key);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(key);
}

function removeReminder(key: string): void {
  clearTimer(key);
  writeReminders(readReminders().filter((r) => r.key !== key));
}

function arm(reminder: Reminder, now: number): void {
  clearTimer(reminder.key);
  const delta = reminder.fireAt - now;
  if (delta <= 0) {
    if (delta > -GRACE_MS) notify(reminder);
    removeReminder(reminder.key);
    return;
  }
  const timer = setTimeout(
    () => {
      timers.delete(reminder.key);
      const later = Date.now();
      if (later < reminder.fireAt) {
        arm(reminder, later);
        return;
      }
      notify(reminder);
      removeReminder(reminder.key);
    },
    Math.min(delta, MAX_TIMER_MS),
  );
  timers.set(reminder.key, timer);
}

/** Stores and arms a reminder; false when its time has passed or does not read. */
function storeReminder(
  key: string,
  title: string,
  body: string,
  at: string,
  leadMs: number,
  now: number,
): boolean {
  const d = msUntil(at, now);
  if (d === undefined) return false;
  const remindAt = now + d - leadMs;
  if (remindAt < now - GRACE_MS) return false;
  const reminder: Reminder = { key, title, body, at, fireAt: Math.max(remindAt, now + SOONEST_MS) };
  writeReminders([...readReminders().filter((r) => r.key !== key), reminder]);
  arm(reminder, now);
  return true;
}

/** A stored reminder shows only with permission; nothing stored asks nobody. */
async function outcomeOf(stored: boolean): Promise<ReminderOutcome> {
  if (!stored) return 'none';
  return (await ensureNotificationPermission()) ? 'armed' : 'not_allowed';
}

function joinBody(when: string, note: string): string {
  const trimmed = note.trim();
  return trimmed ? `${when} · ${trimmed}` : when;
}

// -------------------------------------------------------------- operations

/**
 * A reminder 30 minutes before an agreed time with a shipper ("lead:" key).
 * Stored whatever the permission (an undecided user is asked); the outcome
 * lets the caller say only what happened.
 */
export function scheduleLeadReminder(
  leadId: number | string,
  name: string,
  when: string,
  note: string,
  label: string,
  now: number = Date.now(),
): Promise<ReminderOutcome> {
  const who = name.trim() || '货主';
  const what = label.trim() || '约定发货';
  const stored = storeReminder(
    `lead:${leadId}:${when}`,
    `${what} · ${who}`,
    joinBody(when, note),
    when,
    LEAD_REMINDER_LEAD_MS,
    now,
  );
  return outcomeOf(stored);
}

/** A reminder 30 minutes before a contact appointment ("contact:" key); as for leads. */
export function scheduleAppointmentReminder(
  appointmentId: number | string,
  name: string,
  purposeLabel: string,
  when: string,
  note: string,
  now: number = Date.now(),
): Promise<ReminderOutcome> {
  const who = name.trim() || '联系人';
  const stored = storeReminder(
    `contact:${appointmentId}:${when}`,
    `${purposeLabel} · ${who}`,
    joinBody(when, note),
    when,
    CONTACT_REMINDER_LEAD_MS,
    now,
  );
  return outcomeOf(stored);
}

/**
 * The success text after an appointment was taken: `done` ("已提交",
 * "已记下预约"), then only what really happened — the reminder clause when
 * one was stored, the calendar clause when the file was saved. Refused
 * notifications say so instead of both.
 */
export function reminderSuccessText(done: string, reminder: ReminderOutcome, calendar: CalendarOutcome): string {
  if (reminder === 'not_allowed') return `${done}。请允许通知后，到点前才会本机提醒`;
  const remind = reminder === 'armed' ? '，到点前 30 分钟本机提醒' : '';
  const file = calendar === 'saved' ? '；日历文件已下载' : '';
  return done + remind + file;
}

/** Drops every reminder of one contact appointment, whatever its time. */
export function cancelAppointmentReminders(appointmentId: number | string): void {
  // The closing colon keeps appointment 12 from matching 123.
  const prefix = `contact:${appointmentId}:`;
  const list = readReminders();
  for (const r of list) if (r.key.startsWith(prefix)) clearTimer(r.key);
  for (const key of [...timers.keys()]) if (key.startsWith(prefix)) clearTimer(key);
  writeReminders(list.filter((r) => !r.key.startsWith(prefix)));
}

/**
 * Start-up: asks an undecided user for notifications, drops reminders more
 * than a minute overdue and arms the rest (those due within the last minute
 * notify at once). Arming waits for the answer, so a reminder due right now
 * can still show once the user allows it.
 */
export function rearmReminders(): Promise<void> {
  return ensureNotificationPermission().then((allowed) => {
    if (!allowed) askOnFirstGesture();
    const now = Date.now();
    const kept = readReminders().filter((r) => r.fireAt > now - GRACE_MS);
    writeReminders(kept);
    for (const r of kept) arm(r, now);
  });
}

/**
 * Writes the appointment's calendar file and has the host save it in the
 * downloads folder. None for a time that does not read or has already
 * passed: a calendar entry in the past reminds no one.
 */
export async function downloadCalendarFile(
  title: string,
  when: string,
  body?: string,
  now: number = Date.now(),
): Promise<CalendarOutcome> {
  const d = msUntil(when, now);
  if (d === undefined || d <= 0) return 'none';
  const text = calendarText({ title, start: now + d, body, now });
  try {
    await saveDownload(calendarFileName(title), text);
    return 'saved';
  } catch {
    return 'failed';
  }
}

// ---------------------------------------------------------- due-seen list

/** Today's (UTC+8) key of the due appointments already shown; older days' keys stay. */
export function dueSeenKey(now: number = Date.now()): string {
  return `kr.desktop.due.${today(now)}`;
}

/** The lead ids the due pop-up has shown today. */
export function readDueSeen(now: number = Date.now()): number[] {
  let value: unknown;
  try {
    value = JSON.parse(localStorage.getItem(dueSeenKey(now)) ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value
    .filter((v) => typeof v === 'number' || typeof v === 'string')
    .map(asNumber)
    .filter((id) => id > 0);
}

/** Remembers that the due pop-up has shown this lead today. */
export function markDueSeen(leadId: number, now: number = Date.now()): void {
  const seen = readDueSeen(now);
  if (seen.includes(leadId)) return;
  try {
    localStorage.setItem(dueSeenKey(now), JSON.stringify([...seen, leadId]));
  } catch {
    // The pop-up may show the lead again; nothing worse.
  }
}
