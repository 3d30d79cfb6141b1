// Local reminders: a system notification on this machine 30 minutes before
// an agreed time with a shipper or a contact, plus a calendar file with the
// same appointment so the system calendar reminds even while the client is
// closed. The backend knows nothing of them.
//
// The store in local storage is the truth; timers live only while the page
// runs. Every start prunes the store and arms one timer per reminder again.
// Also here: the per-day list of due appointments the due pop-up has shown.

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

const LEAD_REMINDER_LEAD_MS = 30 * 60 * 1000;
const CONTACT_REMINDER_LEAD_MS = 30 * 60 * 1000;

/** How late a reminder may still notify (at storing, at start, when a timer ends). */
const GRACE_MS = 60 * 1000;
/** A reminder due now is still shown a moment later, not in the caller's stack. */
const SOONEST_MS = 1000;
/** Just under the longest delay a web-view timer takes (2^31 − 1 ms); longer waits arm again. */
const MAX_TIMER_MS = 2_147_000_000;
/** The download reads the object address after the click returns; keep it alive well past that. */
const RELEASE_DOWNLOAD_AFTER_MS = 10_000;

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

/** Whether notifications may show; asks an undecided user once per call. */
export async function ensureNotificationPermission(): Promise<boolean> {
  const api = notificationApi();
  if (!api) return false;
  if (api.permission === 'granted') return true;
  if (api.permission === 'denied') return false;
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

function storeReminder(
  key: string,
  title: string,
  body: string,
  at: string,
  leadMs: number,
  now: number,
): void {
  const d = msUntil(at, now);
  if (d === undefined) return;
  const remindAt = now + d - leadMs;
  if (remindAt < now - GRACE_MS) return;
  const reminder: Reminder = { key, title, body, at, fireAt: Math.max(remindAt, now + SOONEST_MS) };
  writeReminders([...readReminders().filter((r) => r.key !== key), reminder]);
  arm(reminder, now);
}

function joinBody(when: string, note: string): string {
  const trimmed = note.trim();
  return trimmed ? `${when} · ${trimmed}` : when;
}

// -------------------------------------------------------------- operations

/**
 * A reminder 30 minutes before an agreed time with a shipper ("lead:" key).
 * Stored whatever the permission; the answer lets the caller pick its text.
 */
export function scheduleLeadReminder(
  leadId: number | string,
  name: string,
  when: string,
  note: string,
  label: string,
  now: number = Date.now(),
): Promise<boolean> {
  const who = name.trim() || '货主';
  const what = label.trim() || '约定发货';
  storeReminder(
    `lead:${leadId}:${when}`,
    `${what} · ${who}`,
    joinBody(when, note),
    when,
    LEAD_REMINDER_LEAD_MS,
    now,
  );
  return ensureNotificationPermission();
}

/** A reminder 30 minutes before a contact appointment ("contact:" key); as for leads. */
export function scheduleAppointmentReminder(
  appointmentId: number | string,
  name: string,
  purposeLabel: string,
  when: string,
  note: string,
  now: number = Date.now(),
): Promise<boolean> {
  const who = name.trim() || '联系人';
  storeReminder(
    `contact:${appointmentId}:${when}`,
    `${purposeLabel} · ${who}`,
    joinBody(when, note),
    when,
    CONTACT_REMINDER_LEAD_MS,
    now,
  );
  return ensureNotificationPermission();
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
 * Writes the appointment's calendar file and hands it to the web view as a
 * download. False (and no file) when the time text does not read.
 */
export function downloadCalendarFile(
  title: string,
  when: string,
  body?: string,
  now: number = Date.now(),
): boolean {
  const d = msUntil(when, now);
  if (d === undefined) return false;
  const text = calendarText({ title, start: now + d, body, now });
  const url = URL.createObjectURL(new Blob([text], { type: 'text/calendar;charset=utf-8' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = calendarFileName(title);
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The web view fetches the address only once the download has begun, after
  // click() returns; releasing it at once can leave an empty or failed file.
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_DOWNLOAD_AFTER_MS);
  return true;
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
