// The calendar file (.ics) written next to a local reminder, so that the
// system calendar reminds the employee even while the client is closed. Pure
// text building; saving it lives with the reminders.
//
// Written for strict importers (RFC 5545): every line ends with CR LF, the
// last one too; lines longer than 75 octets are folded, never inside a UTF-8
// character; a carriage return in a name or note becomes an escaped line
// break, so it can neither split a line nor smuggle in a property.

/** How long the appointment lasts in the file, and how early its alarm rings. */
export const APPOINTMENT_MS = 30 * 60 * 1000;

const MAX_LINE_OCTETS = 75;
const MAX_FILE_NAME_BYTES = 255;
/**
 * The host never saves over a file: a taken name gets " (1)" … " (9999)"
 * before ".ics". The name leaves room for it, or the second file of the
 * same appointment could not be saved at all.
 */
const COPY_NUMBER_ROOM = ' (9999)'.length;

const utf8 = new TextEncoder();

function utf8Length(text: string): number {
  return utf8.encode(text).length;
}

/** An instant as YYYYMMDDTHHMMSSZ (UTC). */
export function utcStamp(ms: number): string {
  return new Date(ms)
    .toISOString()
    .replace(/\.\d+Z$/, 'Z')
    .replace(/[-:]/g, '');
}

// Control characters other than line breaks (C0, DEL, C1).
// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u0009\u000b\u000c\u000e-\u001f\u007f-\u009f]/g;

/** A TEXT value: backslash, ";" and "," escaped, any line break as "\n", other controls dropped. */
export function escapeText(text: string): string {
  return text
    .replace(/\\/g, '\\\\')
    .replace(/;/g, '\\;')
    .replace(/,/g, '\\,')
    .replace(/\r\n|\r|\n/g, '\\n')
    .replace(CONTROLS, '');
}

/**
 * One content line folded into physical lines of at most 75 octets; each
 * continuation begins with a blank, which counts towards its 75. Splits fall
 * between code points, so no UTF-8 sequence (or surrogate pair) is cut.
 */
export function foldLine(line: string): string[] {
  const out: string[] = [];
  let current = '';
  let octets = 0;
  for (const ch of line) {
    const size = utf8Length(ch);
    if (octets + size > MAX_LINE_OCTETS) {
      out.push(current);
      current = ' ';
      octets = 1;
    }
    current += ch;
    octets += size;
  }
  out.push(current);
  return out;
}

export interface CalendarEvent {
  title: string;
  /** Start of the appointment, epoch milliseconds; it ends 30 minutes later. */
  start: number;
  /** Notes; no DESCRIPTION on the event when absent or empty. */
  body?: string;
  /** When the file is written (DTSTAMP). */
  now: number;
  /** The random part of the UID, lower-case base 36. */
  uidToken?: string;
}

function randomToken(): string {
  return Math.random().toString(36).slice(2, 12).padEnd(10, '0');
}

/** The whole .ics text of one appointment with its 30-minute display alarm. */
export function calendarText(event: CalendarEvent): string {
  const start = utcStamp(event.start);
  const title = escapeText(event.title);
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//骆程CRM//Desktop//CN',
    'BEGIN:VEVENT',
    `UID:${start}-${event.uidToken ?? randomToken()}@zurav`,
    `DTSTAMP:${utcStamp(event.now)}`,
    `DTSTART:${start}`,
    `DTEND:${utcStamp(event.start + APPOINTMENT_MS)}`,
    `SUMMARY:${title}`,
    ...(event.body ? [`DESCRIPTION:${escapeText(event.body)}`] : []),
    'BEGIN:VALARM',
    'TRIGGER:-PT30M',
    'ACTION:DISPLAY',
    `DESCRIPTION:${title}`,
    'END:VALARM',
    'END:VEVENT',
    'END:VCALENDAR',
  ];
  return lines.flatMap(foldLine).map((line) => `${line}\r\n`).join('');
}

// Characters no file system of ours accepts in a name, and control characters.
// eslint-disable-next-line no-control-regex
const UNSAFE_IN_NAME = /[\\/:*?"<>|\u0000-\u001f\u007f-\u009f]/g;

/**
 * The file's name: the title with unsafe characters as "_", cut between
 * characters so that the name with ".ics", and with the host's copy number
 * too, fits in 255 bytes.
 */
export function calendarFileName(title: string): string {
  const suffix = '.ics';
  let budget = MAX_FILE_NAME_BYTES - COPY_NUMBER_ROOM - suffix.length;
  let name = '';
  for (const ch of title.replace(UNSAFE_IN_NAME, '_')) {
    const size = utf8Length(ch);
    if (size > budget) break;
    name += ch;
    budget -= size;
  }
  return name + suffix;
}
