import { describe, expect, it } from 'vitest';
import { EMPTY_FORM, selfOrderBody } from './form';

describe('self-entered order body', () => {
  it('sends texts trimmed and the phone as digits', () => {
    const body = selfOrderBody({
      ...EMPTY_FORM,
      contactName: ' 赵六 ',
      contactPhone: '138 0013 8000',
      origin: ' 山东临沂 ',
      dest: '浙江义乌\n',
      vehicleLength: ' 6.8 ',
      remark: '  ',
    });
    expect(body).toEqual({
      contactName: '赵六',
      contactPhone: '13800138000',
      origin: '山东临沂',
      dest: '浙江义乌',
      cargoName: '',
      vehicleType: '',
      vehicleLength: '6.8',
      loadingTime: '',
      remark: '',
    });
  });

  // Absent: not given; null: given but unreadable, for the backend to refuse by name.
  it.each<[string, string, number | null | undefined]>([
    ['blank', '   ', undefined],
    ['whole', ' 20 ', 20],
    ['decimal', '1.5', 1.5],
    ['zero', '0', 0],
    ['with its unit', '20吨', null],
    ['in words', '二十', null],
    ['hexadecimal', '0x10', null],
    ['exponent', '1e3', null],
  ])('a %s figure travels as %s', (_name, text, expected) => {
    const body = selfOrderBody({ ...EMPTY_FORM, weight: text, freight: text });
    expect('weightTons' in body).toBe(expected !== undefined);
    expect('freightAmount' in body).toBe(expected !== undefined);
    expect(body.weightTons).toBe(expected);
    expect(body.freightAmount).toBe(expected);
  });
});
