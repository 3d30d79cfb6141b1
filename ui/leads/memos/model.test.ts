import { describe, expect, it } from 'vitest';
import { newMemoText, readMemos } from './model';

// No clock and no zone: every row holds under both machine zones.

describe('memos', () => {
  it.each<[string, unknown, [number, string, string][]]>([
    [
      'ids not above 0 dropped, a numeric text id kept',
      { items: [{ id: 0, text: 'a' }, { id: -3 }, { id: 'x' }, { text: 'no id' }, { id: '7', text: 'b' }] },
      [[7, 'b', '']],
    ],
    ['fields on their fallbacks', { items: [{ id: 2, text: 5, updatedAt: null }, 'junk'] }, [[2, '', '']]],
    ['no list', { items: { id: 1 } }, []],
    ['not an object', null, []],
  ])('%s', (_name, answer, expected) => {
    expect(readMemos(answer).map((m) => [m.id, m.text, m.updatedAt])).toEqual(expected);
  });

  it('drops memos without an id above 0 and reads an absent list as none', () => {
    const memos = readMemos({
      items: [
        { id: 2, text: '回电', updatedAt: '2026-05-01 09:00:00' },
        { id: 0, text: 'x' },
        { text: 'y' },
        'z',
        { id: '3' },
      ],
    });
    expect(memos).toEqual([
      { id: 2, text: '回电', updatedAt: '2026-05-01 09:00:00' },
      { id: 3, text: '', updatedAt: '' },
    ]);
    expect(readMemos({})).toEqual([]);
  });

  it.each<[string, string, string | null]>([
    ['blanks only', ' \n\t ', null],
    ['empty', '', null],
    ['blanks around the text', '  回电 昆山\n ', '回电 昆山'],
  ])('"记下" with %s', (_name, field, sent) => {
    expect(newMemoText(field)).toBe(sent);
  });
});
