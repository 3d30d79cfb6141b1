import { parse } from 'csv-parse/sync';
import { describe, expect, it } from 'vitest';
import { recommendationsCsv } from './csv';
import { normalizeDriverRecommendation, type DriverRecommendation } from './model';

function driver(fields: Record<string, unknown>): DriverRecommendation {
  return normalizeDriverRecommendation({ phone: '138****8000', dialToken: 'tok', priorDealCount: 2, ...fields })!;
}

/** The file as a spreadsheet program would read it. */
function readBack(csv: string): string[][] {
  return parse(csv, { bom: true }) as string[][];
}

const HEADER = ['姓名', '电话', '车牌', '车型车长', '常跑', '合作单数', '说明'];
const NUMBERS = new Map([['tok', '13800138000']]);

describe('recommended drivers CSV', () => {
  // Each text is put in all five text columns (name, plate, length, route, reasons).
  it.each<[string, string, string, string]>([
    ['plain', '张师傅', '张师傅', '张师傅'],
    ['comma', '张,三', '"张,三"', '张,三'],
    ['double quote', '老"王"', '"老""王"""', '老"王"'],
    ['line feed', '苏州\n成都', '"苏州\n成都"', '苏州\n成都'],
    ['carriage return', '苏州\r成都', '"苏州\r成都"', '苏州\r成都'],
    ['empty', '', '', ''],
    ['leading =', '=1+2', "'=1+2", "'=1+2"],
    ['leading +', '+8613800138000', "'+8613800138000", "'+8613800138000"],
    ['leading -', '-2+3', "'-2+3", "'-2+3"],
    ['leading @', '@SUM(A1)', "'@SUM(A1)", "'@SUM(A1)"],
    ['leading tab', '\t=1', "'\t=1", "'\t=1"],
    ['leading carriage return', '\r=1', '"\'\r=1"', "'\r=1"],
    ['formula with a comma', '=HYPERLINK("x",1)', '"\'=HYPERLINK(""x"",1)"', '\'=HYPERLINK("x",1)'],
    ['= inside', 'a=b', 'a=b', 'a=b'],
  ])('%s', (_name, text, field, read) => {
    const d = driver({ name: text, plate: text, vehicleLength: text, latestOrigin: text, matchReasons: [text] });
    const csv = recommendationsCsv([d], NUMBERS);
    expect(csv.split('\n').slice(1).join('\n')).toBe([field, '13800138000', field, field, field, '2', field].join(','));
    expect(readBack(csv)).toEqual([HEADER, [read, '13800138000', read, read, read, '2', read]]);
  });

  it('writes one BOM, the header, the drivers in the given order and no final line break', () => {
    const drivers = [
      driver({ name: '甲', priorDealCount: 0 }),
      driver({ name: '乙', dialToken: '', phone: '13900001111', latestOrigin: '苏州', latestDest: '成都' }),
      driver({ name: '丙', dialToken: 'other', matchReasons: ['同路线', '车长相同'] }),
    ];
    const csv = recommendationsCsv(drivers, NUMBERS);
    expect(csv.startsWith('\uFEFF姓名,')).toBe(true);
    expect(csv.indexOf('\uFEFF', 1)).toBe(-1);
    expect(csv.endsWith('\n')).toBe(false);
    expect(csv.slice(1).split('\n')).toEqual([
      '姓名,电话,车牌,车型车长,常跑,合作单数,说明',
      '甲,13800138000,,,,0,',
      '乙,13900001111,,,苏州 → 成都,2,',
      '丙,138****8000,,,,2,同路线 · 车长相同',
    ]);
  });

  it('writes only the header for no drivers', () => {
    expect(recommendationsCsv([], NUMBERS)).toBe('\uFEFF姓名,电话,车牌,车型车长,常跑,合作单数,说明');
  });
});
