import { describe, expect, it } from 'vitest';
import { driverKey, normalizeDriverRecommendations, type DriverRecommendation } from './model';

const FULL = {
  phone: '138****8000',
  name: '张师傅',
  plate: '苏E·3K721',
  dialToken: 'tok-1',
  vehicleLength: '9.6米',
  latestOrigin: '苏州',
  latestDest: '成都',
  matchReasons: ['同路线', '', 42, '车长相同', null, '常跑', '第四条'],
  priorDealCount: '2',
  feeMin: 200,
  feeMax: '300',
};

const EXPECTED: DriverRecommendation = {
  phone: '138****8000',
  name: '张师傅',
  plate: '苏E·3K721',
  dialToken: 'tok-1',
  vehicleLength: '9.6米',
  route: '苏州 → 成都',
  reasons: '同路线 · 车长相同 · 常跑',
  priorDealCount: 2,
  feeMin: 200,
  feeMax: 300,
};

describe('recommendation reader', () => {
  it('reads every field and keeps the backend order, dropping non-objects and phoneless drivers', () => {
    const items = [FULL, 'x', null, [FULL], { ...FULL, phone: '' }, { ...FULL, phone: '  ' }, { phone: 13800138000 }];
    const second = { phone: '13900001111', name: '李师傅' };
    expect(normalizeDriverRecommendations({ items: [...items, second] })).toEqual([
      EXPECTED,
      {
        phone: '13900001111',
        name: '李师傅',
        plate: '',
        dialToken: '',
        vehicleLength: '',
        route: '',
        reasons: '',
        priorDealCount: 0,
        feeMin: undefined,
        feeMax: undefined,
      },
    ]);
  });

  it.each<[string, Record<string, unknown>, Partial<DriverRecommendation>]>([
    ['only the origin', { latestOrigin: '临沂', latestDest: ' ' }, { route: '临沂' }],
    ['only the destination', { latestOrigin: null, latestDest: '广州' }, { route: '广州' }],
    ['reasons not a list', { matchReasons: '同路线' }, { reasons: '' }],
    [
      'unreadable count and fees',
      { priorDealCount: 'abc', feeMin: '', feeMax: null },
      { priorDealCount: 0, feeMin: undefined, feeMax: undefined },
    ],
  ])('%s', (_name, fields, expected) => {
    expect(normalizeDriverRecommendations({ items: [{ ...FULL, ...fields }] })[0]).toMatchObject(expected);
  });

  it.each([null, 'items', { items: 'x' }, {}])('an unreadable answer %j is an empty list', (answer) => {
    expect(normalizeDriverRecommendations(answer)).toEqual([]);
  });

  it('keys a driver by its dial token, else its phone', () => {
    expect(driverKey({ dialToken: 'tok-1', phone: '138****8000' })).toBe('tok-1');
    expect(driverKey({ dialToken: '', phone: '13800138000' })).toBe('13800138000');
  });
});
