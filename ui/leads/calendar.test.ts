import ICAL from 'ical.js';
import { describe, expect, it } from 'vitest';
import { calendarFileName, calendarText } from './calendar';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every expectation below must hold in both. Files are read back with a real
// iCalendar parser; only what a parser forgives (line ends, line length,
// broken characters) is checked on the raw text.

const NOW = Date.UTC(2026, 4, 1, 2, 0, 0); // 2026-05-01 10:00 in UTC+8
const START = Date.UTC(2026, 4, 1, 2, 20, 0); // 10:20 in UTC+8

const utf8 = new TextEncoder();
const octets = (text: string) => utf8.encode(text).length;

// Sixty different Chinese characters (three UTF-8 octets each).
const CHINESE_60 = Array.from({ length: 60 }, (_, i) => String.fromCodePoint(0x5f00 + i * 5)).join('');

function read(text: string) {
  const calendar = new ICAL.Component(ICAL.parse(text));
  const event = calendar.getFirstSubcomponent('vevent');
  const alarm = event?.getFirstSubcomponent('valarm');
  if (!event || !alarm) throw new Error('no event or alarm');
  return { calendar, event, alarm };
}

/** Physical lines, after checking each ends with CR LF, fits 75 octets and holds whole characters. */
function physicalLines(text: string): string[] {
  expect(text.endsWith('\r\n')).toBe(true);
  const lines = text.slice(0, -2).split('\r\n');
  for (const line of lines) {
    expect(line).not.toMatch(/[\r\n]/);
    expect(octets(line)).toBeLessThanOrEqual(75);
    // A surrogate pair cut in two would not survive UTF-8 encoding.
    expect(new TextDecoder().decode(utf8.encode(line))).toBe(line);
  }
  return lines;
}

describe('calendar text', () => {
  it.each<[string, string, string, string, string]>([
    ['comma and semicolon', '约定发货 · 张三,李四;王五', '带尾板, 9.6米; 自卸', '约定发货 · 张三,李四;王五', '带尾板, 9.6米; 自卸'],
    ['backslashes', 'C:\\货\\单 \\n', 'a\\,b\\;c\\\\', 'C:\\货\\单 \\n', 'a\\,b\\;c\\\\'],
    ['line feeds', '第一行\n第二行', 'a\nb\n\nc', '第一行\n第二行', 'a\nb\n\nc'],
    ['CR LF and a lone CR as one line break each', '甲\r\n乙', 'a\r\nb\rc\r\n\r\nd', '甲\n乙', 'a\nb\nc\n\nd'],
    [
      'a CR LF that tries to add a property',
      '货主\r\nATTACH:https://example.invalid/x',
      'x\rEND:VEVENT\r\nBEGIN:VEVENT',
      '货主\nATTACH:https://example.invalid/x',
      'x\nEND:VEVENT\nBEGIN:VEVENT',
    ],
    [
      'HTML',
      '<b>货主</b><script>alert(1)</script>',
      '<img src=x onerror="alert(1)">&amp;',
      '<b>货主</b><script>alert(1)</script>',
      '<img src=x onerror="alert(1)">&amp;',
    ],
    ['60 Chinese characters', CHINESE_60, `${CHINESE_60},${CHINESE_60}`, CHINESE_60, `${CHINESE_60},${CHINESE_60}`],
    ['four-octet characters across folds', 'a🚚'.repeat(40), '🚚'.repeat(50), 'a🚚'.repeat(40), '🚚'.repeat(50)],
    ['other control characters dropped', 'a\u0000b\u0007c\td\u007fe\u0085f', 'x\u001by', 'abcdef', 'xy'],
  ])('%s: title and notes come back as written', (_name, title, body, wantTitle, wantBody) => {
    const text = calendarText({ title, start: START, body, now: NOW });
    physicalLines(text);
    const { event, alarm } = read(text);
    expect(event.getFirstPropertyValue('summary')).toBe(wantTitle);
    expect(event.getFirstPropertyValue('description')).toBe(wantBody);
    expect(alarm.getFirstPropertyValue('description')).toBe(wantTitle);
    expect(event.getAllProperties().map((p) => p.name)).toEqual([
      'uid',
      'dtstamp',
      'dtstart',
      'dtend',
      'summary',
      'description',
    ]);
  });

  it('writes the event as UTC instants with a 30-minute display alarm', () => {
    const text = calendarText({ title: '拜访 · 李四', start: START, now: NOW, uidToken: 'k3x9q0ab1z' });
    const lines = physicalLines(text);
    const { calendar, event, alarm } = read(text);

    const instant = (name: string) => (event.getFirstPropertyValue(name) as ICAL.Time).toUnixTime() * 1000;
    expect(instant('dtstart')).toBe(START);
    expect(instant('dtend')).toBe(START + 30 * 60 * 1000);
    expect(instant('dtstamp')).toBe(NOW);
    expect((alarm.getFirstPropertyValue('trigger') as ICAL.Duration).toString()).toBe('-PT30M');
    expect(alarm.getFirstPropertyValue('action')).toBe('DISPLAY');
    expect(calendar.getFirstPropertyValue('version')).toBe('2.0');
    expect(calendar.getFirstPropertyValue('prodid')).toBe('-//骆程CRM//Desktop//CN');
    // Without notes the event has no description; the alarm keeps its own.
    expect(event.hasProperty('description')).toBe(false);

    // The literal forms a parser would also accept in other spellings.
    expect(lines).toContain('DTSTART:20260501T022000Z');
    expect(lines).toContain('DTEND:20260501T025000Z');
    expect(lines).toContain('DTSTAMP:20260501T020000Z');
    expect(lines).toContain('UID:20260501T022000Z-k3x9q0ab1z@zurav');
    expect(lines[0]).toBe('BEGIN:VCALENDAR');
    expect(lines.at(-1)).toBe('END:VCALENDAR');
  });

  it('gives every file its own UID', () => {
    const uid = () => read(calendarText({ title: 'x', start: START, now: NOW })).event.getFirstPropertyValue('uid');
    expect(uid()).toMatch(/^20260501T022000Z-[0-9a-z]{10}@zurav$/);
    expect(uid()).not.toBe(uid());
  });

  it.each<[string, number, string[]]>([
    ['a line of exactly 75 octets stays whole', 67, [`SUMMARY:${'a'.repeat(67)}`]],
    ['one octet more folds', 68, [`SUMMARY:${'a'.repeat(67)}`, ' a']],
  ])('%s', (_name, length, summaryLines) => {
    const lines = physicalLines(calendarText({ title: 'a'.repeat(length), start: START, now: NOW }));
    const at = lines.findIndex((l) => l.startsWith('SUMMARY:'));
    expect(lines.slice(at, at + summaryLines.length + 1)).toEqual([...summaryLines, 'BEGIN:VALARM']);
  });
});

describe('calendar file name', () => {
  const longChinese = CHINESE_60.repeat(2); // 360 octets
  it.each<[string, string, string]>([
    ['a plain title', '约定发货 · 张三物流', '约定发货 · 张三物流.ics'],
    ['characters file systems refuse', 'a/b\\c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j.ics'],
    ['control characters', 'a\nb\r\tc\u0000d\u007f', 'a_b__c_d_.ics'],
    ['a long ASCII title, cut to 248 bytes', 'x'.repeat(300), `${'x'.repeat(244)}.ics`],
    ['a long Chinese title, cut between characters', longChinese, `${longChinese.slice(0, 81)}.ics`],
    ['four-octet characters, never half a pair', '🚚'.repeat(70), `${'🚚'.repeat(61)}.ics`],
  ])('%s', (_name, title, expected) => {
    const name = calendarFileName(title);
    expect(name).toBe(expected);
    // A second file of the same name gets " (1)" … " (9999)" from the host,
    // and the whole name must still fit a file name's 255 bytes.
    expect(octets(name.replace(/\.ics$/, ' (9999).ics'))).toBeLessThanOrEqual(255);
  });
});
