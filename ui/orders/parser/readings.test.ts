import { describe, expect, it } from 'vitest';

import { freightText, phoneText, readLength } from './readings';

describe('readLength', () => {
  it.each<[string, number | undefined]>([
    ['9米6', 9.6],
    ['17米5', 17.5],
    ['6米8厢车', 6.8],
    ['9 米6', 9.6],
    ['9.6米', 9.6],
    ['4.2米平板', 4.2],
    ['13米', 13],
    ['13', 13],
    ['9米 6', 9],
    ['9米66', 9],
    ['13米 2台', 13],
    ['1.9米6', 1.9],
    ['13 或 9米6', 13],
    ['高栏', undefined],
    ['', undefined],
  ])('%s', (text, metres) => {
    expect(readLength(text)).toBe(metres);
  });
});

describe('freightText', () => {
  it.each([
    ['plain number', '8000', '8000'],
    ['yuan', '8000元', '8000'],
    ['ten thousands', '1.2万', '12000'],
    ['ten thousands apart, with 元', '1.2 万元', '12000'],
    ['whole ten thousands', '3万', '30000'],
    ['words around it', '约1.5万左右', '15000'],
    ['below one', '0.5万', '5000'],
    ['half a yuan rounds up', '0.00005万', '1'],
    ['rounding carries', '9.99995万', '100000'],
    ['a long number stays digits', '12345678901234567890万', '123456789012345678900000'],
    ['万 alone', '万', ''],
    ['no number', '面议', ''],
  ])('%s', (_name, text, yuan) => {
    expect(freightText(text)).toBe(yuan);
  });
});

describe('phoneText', () => {
  it.each([
    ['first of two mobiles', '13800138000 13900139000', '13800138000'],
    ['mobile written with hyphens', '138-0013-8000', '13800138000'],
    ['mobile written with spaces', '138 6666 7777', '13866667777'],
    ['+86 glued to the number', '+8613912345678', '13912345678'],
    ['+86 apart from the number', '+86 13912345678', '13912345678'],
    ['86 glued to the number', '8613912345678', '13912345678'],
    ['landline with a hyphen', '0315-2345678', '03152345678'],
    ['landline with an extension', '010-12345678 转 8001', '01012345678'],
    ['landline before a mobile', '0315-2345678 13800138000', '03152345678'],
    ['no digits', '无', ''],
  ])('%s', (_name, text, digits) => {
    expect(phoneText(text)).toBe(digits);
  });
});
