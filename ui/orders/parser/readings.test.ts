import { describe, expect, it } from 'vitest';

import { freightFieldText, freightText, phoneText, readLength, weightFieldText } from './readings';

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
    ['thousands separator', '8,000', '8000'],
    ['full-width thousands separator, with 元', '8，000元', '8000'],
    ['two separators and a decimal part', '1,234,567.5元', '1234567.5'],
    ['separated ten thousands', '1,200万', '12000000'],
    ['a comma not before three digits', '8,00', '8'],
    ['a comma after four digits', '1234,567', '1234'],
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
    ['+86 and the mobile in groups', '+86 138 0013 8000', '13800138000'],
    ['86 and the mobile in hyphenated groups', '86-138-0013-8000', '13800138000'],
    ['mobile in groups before a second mobile', '138 0013 8000 13900139000', '13800138000'],
    ['landline with a hyphen', '0315-2345678', '03152345678'],
    ['landline with an extension', '010-12345678 转 8001', '01012345678'],
    ['landline before a mobile', '0315-2345678 13800138000', '03152345678'],
    ['no digits', '无', ''],
  ])('%s', (_name, text, digits) => {
    expect(phoneText(text)).toBe(digits);
  });
});

// A field the employee types into holds one value: the reading of a pasted
// label line, and nothing else around it. undefined: typed, but unreadable.
describe('typed weight and freight fields', () => {
  it.each<[string, string, string | undefined]>([
    ['blank', '  ', ''],
    ['whole', ' 20 ', '20'],
    ['decimal', '1.5', '1.5'],
    ['with 吨', '20吨', '20'],
    ['with 吨 apart', '20 吨', '20'],
    ['thousands separator', '1,200', '1200'],
    ['in words', '二十', undefined],
    ['a range', '20-30吨', undefined],
    ['another unit', '20公斤', undefined],
    ['exponent', '1e3', undefined],
    ['hexadecimal', '0x10', undefined],
    ['no whole part', '.5', undefined],
    ['negative', '-5', undefined],
    ['full-width digits', '２０', undefined],
  ])('weight: %s', (_name, text, expected) => {
    expect(weightFieldText(text)).toBe(expected);
  });

  it.each<[string, string, string | undefined]>([
    ['blank', '', ''],
    ['plain', '8000', '8000'],
    ['with 元', '8000元', '8000'],
    ['ten thousands', '1.2万', '12000'],
    ['ten thousands with 元', '1.5 万元', '15000'],
    ['thousands separator', '8,000', '8000'],
    ['full-width separator with 元', '8，000元', '8000'],
    ['块钱', '3000块钱', '3000'],
    ['块', '3000块', '3000'],
    ['zero', '0', '0'],
    ['in words', '面议', undefined],
    ['per truck', '8000元/车', undefined],
    ['currency sign', '¥8000', undefined],
    ['a range', '8000-9000', undefined],
    ['two units', '8000吨', undefined],
    ['万 alone', '万', undefined],
  ])('freight: %s', (_name, text, expected) => {
    expect(freightFieldText(text)).toBe(expected);
  });
});
