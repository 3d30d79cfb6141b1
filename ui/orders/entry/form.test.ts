import { describe, expect, it } from 'vitest';
import { EMPTY_FORM, type EntryForm, readSelfOrder } from './form';

const COMPLETE: EntryForm = { ...EMPTY_FORM, contactName: '赵六', contactPhone: '13800138000', origin: '临沂', dest: '义乌' };

describe('self-entered order body', () => {
  it('sends texts trimmed and the phone as digits', () => {
    const reading = readSelfOrder({
      ...EMPTY_FORM,
      contactName: ' 赵六 ',
      contactPhone: '138 0013 8000',
      origin: ' 山东临沂 ',
      dest: '浙江义乌\n',
      vehicleLength: ' 6.8 ',
      remark: '  ',
    });
    expect(reading).toEqual({
      body: {
        contactName: '赵六',
        contactPhone: '13800138000',
        origin: '山东临沂',
        dest: '浙江义乌',
        cargoName: '',
        vehicleType: '',
        vehicleLength: '6.8',
        loadingTime: '',
        remark: '',
      },
    });
  });

  // A figure is read as a pasted one is, units and all; absent when blank.
  it.each<[string, Partial<EntryForm>, { weightTons?: number; freightAmount?: number }]>([
    ['blank figures stay out', { weight: '   ', freight: '' }, {}],
    ['plain figures', { weight: ' 20 ', freight: '8000' }, { weightTons: 20, freightAmount: 8000 }],
    ['decimal weight, zero freight', { weight: '1.5', freight: '0' }, { weightTons: 1.5, freightAmount: 0 }],
    ['typed units', { weight: '20吨', freight: '8000元' }, { weightTons: 20, freightAmount: 8000 }],
    ['ten thousands', { freight: '1.2万' }, { freightAmount: 12000 }],
    ['thousands separators', { freight: '8,000' }, { freightAmount: 8000 }],
    ['full-width separator and 元', { freight: '8，000元' }, { freightAmount: 8000 }],
  ])('%s', (_name, figures, expected) => {
    const reading = readSelfOrder({ ...COMPLETE, ...figures });
    if (!('body' in reading)) throw new Error(reading.error);
    const sent = Object.entries(reading.body).filter(([key]) => key === 'weightTons' || key === 'freightAmount');
    expect(Object.fromEntries(sent)).toStrictEqual(expected);
  });

  // What does not read is refused here, by the field's name, and never travels.
  it.each<[string, Partial<EntryForm>, string]>([
    ['weight in words', { weight: '二十' }, '吨数不对'],
    ['weight as a range', { weight: '20-30吨' }, '吨数不对'],
    ['weight in exponent notation', { weight: '1e3' }, '吨数不对'],
    ['weight too long to be a number', { weight: '9'.repeat(400) }, '吨数不对'],
    ['freight by negotiation', { freight: '面议' }, '运费不对'],
    ['freight per truck', { freight: '8000元/车' }, '运费不对'],
    ['freight in hexadecimal', { freight: '0x10' }, '运费不对'],
    ['freight too long to be a number', { freight: `${'9'.repeat(400)}元` }, '运费不对'],
    ['both wrong: the weight first, as the form shows them', { weight: '二十', freight: '面议' }, '吨数不对'],
    ['a missing contact before a wrong figure', { contactName: ' ', weight: '二十' }, '联系人、电话、出发地、目的地要填全'],
    ['a six-digit phone', { contactPhone: '123456' }, '联系人、电话、出发地、目的地要填全'],
  ])('refuses %s', (_name, change, error) => {
    expect(readSelfOrder({ ...COMPLETE, ...change })).toEqual({ error });
  });
});
