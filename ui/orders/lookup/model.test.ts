import { describe, expect, it } from 'vitest';
import { dealDriverLine, dealRoute, mobileInput, readLookupState, type LookupDeal } from './model';

describe('lookup state', () => {
  it.each<[string, unknown, object]>([
    ['nothing at all', null, { status: 'none', id: 0, message: '', shipperName: '', deals: [] }],
    ['empty status', { status: '', id: '12' }, { status: 'none', id: 12 }],
    ['pending', { status: 'pending', id: 4, message: '审核中' }, { status: 'pending', id: 4, message: '审核中' }],
    [
      'approved with a shipper and odd deals',
      { status: 'approved', id: 5, shipper: { name: '王老板', deals: [{ origin: '苏州', plate: 7 }, 'x', null] } },
      {
        shipperName: '王老板',
        deals: [{ origin: '苏州', dest: '', goods: '', driverName: '', driverPhone: '', plate: '' }],
      },
    ],
    ['shipper not an object', { status: 'approved', shipper: ['王老板'] }, { shipperName: '', deals: [] }],
  ])('%s', (_name, answer, expected) => {
    expect(readLookupState(answer)).toMatchObject(expected);
  });
});

describe('phone input', () => {
  it.each([
    ['spaces and dashes', '138 0013-8000', '13800138000'],
    ['cut to eleven digits', '+86 138-0013-8000', '86138001380'],
    ['letters dropped', '电话 1390000abc', '1390000'],
    ['nothing usable', '--', ''],
  ])('%s', (_name, typed, kept) => {
    expect(mobileInput(typed)).toBe(kept);
  });
});

describe('past deal lines', () => {
  const deal = (fields: Partial<LookupDeal>): LookupDeal => ({
    origin: '',
    dest: '',
    goods: '',
    driverName: '',
    driverPhone: '',
    plate: '',
    ...fields,
  });

  it.each<[string, Partial<LookupDeal>, string, string]>([
    [
      'full',
      { origin: '苏州', dest: '成都', goods: '钢材', driverName: '张师傅', driverPhone: '13900001111', plate: '苏E·3K721' },
      '苏州 → 成都',
      '张师傅 13900001111 苏E·3K721',
    ],
    ['origin only', { origin: '临沂', goods: '钢材', plate: '鲁Q·12345' }, '临沂', '鲁Q·12345'],
    ['destination only', { dest: ' 广州 ', driverName: '李' }, ' 广州 ', '李'],
    ['goods when no place', { origin: ' ', goods: '蔬菜' }, '蔬菜', ''],
    ['nothing', {}, '成交', ''],
  ])('%s', (_name, fields, route, driver) => {
    expect(dealRoute(deal(fields))).toBe(route);
    expect(dealDriverLine(deal(fields))).toBe(driver);
  });
});
