import { describe, expect, it } from 'vitest';
import { normalizeOrder } from '../model';
import { matchQuery, normalizeDriverMatches, normalizeDriverSearchResults, searchQuery } from './search';

// Pure readers and queries: no clock, no host.

describe('driver match reader', () => {
  it('reads every field as text and keeps only the reasons that say something', () => {
    const [match] = normalizeDriverMatches({
      items: [
        {
          name: '<b>张三</b>',
          phone: '138****8000',
          dialToken: 'tk-1',
          vehicleLength: 9.6,
          plate: '苏E·3K721',
          latestOrigin: '苏州',
          latestDest: null,
          matchReasons: ['常跑苏州', '', null, 3, { x: 1 }, '9.6米'],
        },
      ],
    });
    expect(match).toEqual({
      name: '<b>张三</b>',
      phone: '138****8000',
      dialToken: 'tk-1',
      vehicleLength: '',
      plate: '苏E·3K721',
      latestOrigin: '苏州',
      latestDest: '',
      matchReasons: ['常跑苏州', '3', '9.6米'],
    });
  });

  it.each<[string, unknown, number]>([
    ['no answer', null, 0],
    ['items not a list', { items: { name: 'x' } }, 0],
    ['non-objects dropped, empty objects kept', { items: [1, 'x', null, {}, { name: '李四' }] }, 2],
  ])('%s', (_name, answer, count) => {
    const matches = normalizeDriverMatches(answer);
    expect(matches).toHaveLength(count);
    for (const m of matches) expect(m.matchReasons).toEqual([]);
  });
});

describe('driver search reader', () => {
  it('keeps object rows with a phone, each field as text', () => {
    expect(
      normalizeDriverSearchResults({
        items: [
          { phone: '13800138000', name: '王五', plate: 7, dialToken: null },
          { phone: '', name: '没号码' },
          { name: '缺号码' },
          { phone: 13800138000, name: '号码是数字' },
          '13900000000',
          { phone: '139****0000', dialToken: 'tk-9' },
        ],
      }),
    ).toEqual([
      { phone: '13800138000', name: '王五', plate: '', dialToken: '' },
      { phone: '139****0000', name: '', plate: '', dialToken: 'tk-9' },
    ]);
  });
});

describe('queries', () => {
  // A character outside the basic plane must not be cut in half.
  const long = '𠮷'.repeat(70);

  it.each<[string, Parameters<typeof matchQuery>[0], Record<string, unknown>]>([
    ['nothing typed or chosen', { origin: '  ', dest: '', vehicleType: '', vehicleLength: '' }, {}],
    [
      'trimmed places and the chosen truck',
      { origin: ' 苏州 ', dest: '成都', vehicleType: '高栏', vehicleLength: '9.6' },
      { origin: '苏州', dest: '成都', vehicleType: '高栏', vehicleLength: '9.6' },
    ],
    [
      'places cut at 64 characters after trimming',
      { origin: ` ${long}`, dest: '', vehicleType: '', vehicleLength: '17.5' },
      { origin: '𠮷'.repeat(64), vehicleLength: '17.5' },
    ],
  ])('finder: %s', (_name, filters, query) => {
    expect(matchQuery(filters)).toEqual(query);
  });

  it('the dialog searches with the trimmed text and the order’s route and length', () => {
    const order = normalizeOrder({ id: 5, origin: '临沂', dest: '广州', vehicleLength: '13米' })!;
    expect(searchQuery('  苏E3K ', order)).toEqual({ q: '苏E3K', origin: '临沂', dest: '广州', vehicleLength: '13米' });
  });

  // A self-entered order's 车长 is free text of up to 64 characters: the
  // search carries the length read from it, never the text itself.
  it.each([
    ['a plain length', '9.6', '9.6米'],
    ['the spoken way', '9米6', '9.6米'],
    ['the first length of a long note', `车长${'看货定'.repeat(9)}，最好9.6米，13米也行，司机要带篷布和绑带`, '9.6米'],
    ['no length in it', '看货定车', ''],
    ['none', '', ''],
  ])('the dialog reads the length of %s', (_name, written, sent) => {
    const order = normalizeOrder({ id: 5, origin: '临沂', dest: '广州', vehicleLength: written })!;
    expect(searchQuery('老王', order).vehicleLength).toBe(sent);
  });
});
