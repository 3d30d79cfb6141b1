import { describe, expect, it } from 'vitest';
import {
  COLD_RATES,
  CONFIRMATION_LABELS,
  CONFIRMATION_TERMS,
  CONFIRMATION_TITLE,
  FOUR_AXLE_96,
  LENGTH_CLASSES,
  type LengthClass,
} from '../../orders';
import { KNOWLEDGE_BASE } from './handbook';
import { type KbBlock, searchKnowledgeBase } from './model';

// The real handbook: its fixed outline, and what a newcomer finds in it.

const MODULES: [string, string, string, [string, string][]][] = [
  [
    'role',
    '我们是哪一方',
    '先分清货主、司机和你，别把自己谈成承运人',
    [
      ['three', '一单里有三方'],
      ['job', '你的工作到哪一步结束'],
    ],
  ],
  [
    'vehicles',
    '车型速查',
    '先看长什么样，再对吨位和方数',
    [
      ['how-to-read', '这几套数字怎么用'],
      ['looks', '八种车先认个脸'],
      ['looks-pingban', '平板'],
      ['looks-xiang', '厢式'],
      ['looks-leng', '冷藏'],
      ['looks-van', '小厢货'],
      ['looks-pati', '爬梯'],
      ['looks-zixie', '自卸'],
      ['looks-guan', '罐车'],
      ['looks-wei', '尾板'],
      ['m42', '4.2 米：先问宽不宽'],
      ['m68', '6.8 米'],
      ['m77', '7.7 米和 8.7 米'],
      ['m96', '9.6 米：先问几轴'],
      ['m13', '13 米到 13.75 米'],
      ['m15', '15 米、16 米、11.7 米、12.5 米'],
      ['m175', '17.5 米'],
      ['chassis', '底盘高度'],
      ['single-trailer', '单车和挂车'],
      ['special', '爬梯和特种车'],
      ['m52', '5.2 米和 7.6 米'],
      ['site', '进场之前多问一句'],
    ],
  ],
  [
    'cargo',
    '这票货配哪辆车',
    '看货物、包装和怎么装，再回头选车',
    [
      ['match', '货和车怎么对'],
      ['pack', '包装和装卸'],
      ['risk-cargo', '这些货价会往上走'],
      ['full-ltl', '整车还是零担'],
      ['green', '绿通，以及不要接的货'],
    ],
  ],
  [
    'price',
    '运价怎么看',
    '先分清成本底和对外价，再看这单为什么贵',
    [
      ['two-prices', '两列价不要用混'],
      ['higher', '什么时候价会高'],
      ['wait-fee', '押车和杂费'],
      ['pay', '怎么付款，价就不一样'],
      ['short-long', '短途和长途的另一套数'],
      ['grab', '短途值不值得接'],
    ],
  ],
  [
    'talk',
    '电话里怎么说',
    '先把话问全，再谈价，最后才说定不定',
    [
      ['shipper-ask', '打给货主'],
      ['driver-ask', '打给司机'],
      ['close-words', '定下来时怎么说'],
      ['bargain', '价差一点点怎么拉'],
    ],
  ],
  [
    'handoff',
    '成交后交清楚',
    '顺序不要反，六件事说完再挂',
    [
      ['ask', '成交前把这几样问全'],
      ['order', '先给谁'],
      ['six', '挂电话前对一遍'],
      ['keep', '让司机自己留证据'],
    ],
  ],
  [
    'contract',
    '协议怎么发',
    '空格填全再发，让对方回复同意',
    [
      ['why', '这份字是干什么的'],
      ['text', '可复制的一段'],
    ],
  ],
];

const sections = KNOWLEDGE_BASE.modules.flatMap((m) => m.sections);

describe('the handbook', () => {
  it('has the fixed outline: modules, sections, block kinds and the eight body pictures', () => {
    expect(KNOWLEDGE_BASE.title).toBe('员工知识库');
    expect(
      KNOWLEDGE_BASE.modules.map((m) => [m.id, m.title, m.blurb, m.sections.map((s) => [s.id, s.title])]),
    ).toEqual(MODULES);

    const counts: Record<string, number> = {};
    for (const block of sections.flatMap((s) => s.blocks)) counts[block.type] = (counts[block.type] ?? 0) + 1;
    expect(counts).toEqual({ p: 31, bullets: 15, table: 15, tip: 9, warn: 8, script: 7, h: 5, steps: 4, copy: 1 });

    expect(sections.filter((s) => s.image).map((s) => s.id)).toEqual([
      'looks-pingban',
      'looks-xiang',
      'looks-leng',
      'looks-van',
      'looks-pati',
      'looks-zixie',
      'looks-guan',
      'looks-wei',
    ]);
    expect(new Set(sections.map((s) => s.image).filter(Boolean)).size).toBe(8);
  });

  it('keeps every section readable: no empty block or text, table rows as wide as their header', () => {
    for (const section of sections) {
      expect(section.blocks.length, section.id).toBeGreaterThan(0);
      for (const block of section.blocks) {
        // A table's corner header may stay blank; everything else is read.
        const texts =
          block.type === 'table'
            ? block.rows.flat()
            : block.type === 'script'
              ? [block.who, ...block.lines]
              : 'items' in block
                ? block.items
                : [block.text];
        expect(texts.length, section.id).toBeGreaterThan(0);
        expect(texts.filter((t) => !t.trim()), section.id).toEqual([]);
        if (block.type === 'table') {
          for (const row of block.rows) expect(row, section.id).toHaveLength(block.headers.length);
        }
      }
    }
  });
});

describe('searching the handbook', () => {
  it('finds 押车 in several modules, each snippet starting at most 12 characters before it', () => {
    const results = searchKnowledgeBase('押车');
    expect(new Set(results.map((r) => r.moduleId)).size).toBeGreaterThanOrEqual(3);
    expect(results.map((r) => r.key)).toContain('price-wait-fee');
    for (const r of results) {
      const at = r.snippet.indexOf('押车');
      expect(at, r.key).toBeGreaterThanOrEqual(0);
      expect(at, r.key).toBeLessThanOrEqual(12);
    }
  });

  it('lists every section of 车型速查 in order, the blurb standing in for text without the words', () => {
    const results = searchKnowledgeBase('车型速查');
    expect(results.map((r) => r.sectionId)).toEqual(KNOWLEDGE_BASE.modules[1]?.sections.map((s) => s.id));
    expect(results).toHaveLength(22);
    const blurb = '先看长什么样，再对吨位和方数';
    expect(results.filter((r) => r.moduleTitle !== '车型速查' || r.snippet !== blurb)).toEqual([]);
  });

  it.each([
    ['押车', 'price-wait-fee'],
    ['雨布', 'vehicles-looks-pingban'],
    ['绿通', 'cargo-green'],
    ['零担', 'cargo-full-ltl'],
    ['到付', 'price-pay'],
    ['9.6', 'vehicles-m96'],
    ['11.7', 'vehicles-m15'],
  ])('finds what the intro and the order card send people to search: %s', (query, key) => {
    expect(searchKnowledgeBase(query).map((r) => r.key)).toContain(key);
  });
});

// The figures a broker compares at a glance: every one read back from the
// handbook's own text and checked against the order card's tables and
// against the other figures beside it.

type Table = Extract<KbBlock, { type: 'table' }>;

function sectionOf(moduleId: string, sectionId: string) {
  const found = KNOWLEDGE_BASE.modules.find((m) => m.id === moduleId)?.sections.find((s) => s.id === sectionId);
  if (!found) throw new Error(`no section ${moduleId}-${sectionId}`);
  return found;
}

const tablesOf = (sectionId: string) =>
  sectionOf('vehicles', sectionId).blocks.filter((b): b is Table => b.type === 'table');
const textsOf = (sectionId: string, type: KbBlock['type']) =>
  sectionOf('vehicles', sectionId)
    .blocks.filter((b) => b.type === type)
    .map((b) => ('text' in b ? b.text : ''));

const numbersIn = (text: string) => [...text.matchAll(/\d+(?:\.\d+)?/g)].map((m) => Number(m[0]));
const tenths = (text: string) => numbersIn(text).map((n) => Math.round(n * 10));
/** A rate cell as [low, high] in tenths; one figure is both. */
function rateOf(text: string): [number, number] {
  const [low, high] = tenths(text);
  if (low === undefined) throw new Error(`no rate in "${text}"`);
  return [low, high ?? low];
}
const classFor = (metres: number) => LENGTH_CLASSES.find((c) => metres >= c.min && metres <= c.max);

/** One column of a length table: the truck it describes and its cells by row name. */
interface Column {
  where: string;
  header: string;
  cells: Map<string, string>;
}

const LENGTH_SECTIONS = ['m42', 'm68', 'm77', 'm96', 'm13', 'm175', 'm52'];
const COLUMNS: Column[] = LENGTH_SECTIONS.flatMap((id) =>
  tablesOf(id).flatMap((table) =>
    table.headers.slice(1).map((header, i) => ({
      where: `${id} ${header}`,
      header,
      cells: new Map(table.rows.map((row) => [row[0]!, row[i + 1]!])),
    })),
  ),
);

describe("the handbook's truck figures", () => {
  it('has a length table column for each truck it describes', () => {
    expect(COLUMNS.map((c) => c.where)).toEqual([
      'm42 窄体 4.2',
      'm42 宽体 4.2',
      'm68 6.8 米',
      'm77 7.7 米',
      'm77 8.7 米',
      'm96 两轴、三轴 9.6',
      'm96 四轴 9.6（前四后八）',
      'm13 13 米',
      'm13 13.75 米',
      'm175 17.5 米',
      'm52 5.2 米',
      'm52 7.6 米',
    ]);
  });

  it.each(COLUMNS)('$where: the volume is what the inside measures hold', ({ cells }) => {
    const [length, width, height] = numbersIn(cells.get('常见内尺寸') ?? '');
    expect(height).toBeDefined();
    const volume = length! * width! * height!;
    const [low, high = low] = numbersIn(cells.get('大约方数') ?? '');
    // "N 方上下" is a round figure near the volume; "a–b 方" a range that holds it.
    if (high === low) expect(Math.abs(volume - low!) / volume).toBeLessThanOrEqual(0.05);
    else expect([low! <= volume, volume <= high!]).toEqual([true, true]);
    const inside = cells.get('车厢内宽');
    if (inside !== undefined) expect(numbersIn(inside)[0]).toBe(width);
  });

  it.each(COLUMNS)("$where: the rates are the order card's for its length", ({ header, cells }) => {
    const cls = classFor(numbersIn(header)[0]!);
    if (!cls) throw new Error(`${header} is in no class`);
    expect(cells.get('算哪一档')).toContain(`${cls.name} 米档`);
    const fourAxle = header.includes('四轴');
    const quote = fourAxle ? [FOUR_AXLE_96.lowTenths, FOUR_AXLE_96.highTenths] : [cls.lowTenths, cls.highTenths];
    expect(rateOf(cells.get('对外参考')!)).toEqual(quote);
    expect(tenths(cells.get('成本底')!)).toEqual(cls.floorTenths === undefined ? [] : [cls.floorTenths]);

    const coldRates = COLD_RATES[cls.name];
    if (coldRates === undefined) {
      expect(tenths(cells.get('冷藏对外参考')!)).toEqual([]);
      return;
    }
    const cold = rateOf(cells.get('冷藏对外参考')!);
    // A refrigerated truck never quotes below the ordinary one of its length.
    expect([cold[0] >= quote[0]!, cold[1] >= quote[1]!]).toEqual([true, true]);
    if (!fourAxle) expect(cold).toEqual(coldRates);
  });

  it('lists every length class of the card in the price overview, with its rates', () => {
    const overview = sectionOf('price', 'two-prices').blocks.find((b): b is Table => b.type === 'table')!;
    expect(overview.headers).toEqual(['档', '车长范围', '成本底', '对外参考', '冷藏对外参考']);
    const expected = (c: LengthClass) => ({
      name: `${c.name} 米`,
      range: [c.min, c.max],
      floor: c.floorTenths === undefined ? [] : [c.floorTenths],
      quote: [c.lowTenths, c.highTenths],
      cold: COLD_RATES[c.name] ?? [],
    });
    const read = (row: readonly string[]) => ({
      name: row[0],
      range: numbersIn(row[1]!),
      floor: tenths(row[2]!),
      quote: rateOf(row[3]!),
      cold: tenths(row[4]!).length ? rateOf(row[4]!) : [],
    });
    expect(overview.rows.map(read)).toEqual(LENGTH_CLASSES.map(expected));
  });

  it('prices the odd lengths by the class that holds them, or by none', () => {
    const [odd] = tablesOf('m15');
    for (const [length, band, quote] of odd!.rows) {
      const cls = classFor(numbersIn(length!)[0]!);
      if (cls) {
        expect([band, rateOf(quote!)]).toEqual([`按 ${cls.name} 米档算`, [cls.lowTenths, cls.highTenths]]);
      } else {
        expect([band, tenths(quote!)]).toEqual(['哪一档都不算', []]);
      }
    }
  });

  it('says how much more a wide 4.2 holds than a narrow one, and what only the wide one takes', () => {
    const narrow = COLUMNS.find((c) => c.header === '窄体 4.2')!;
    const wide = COLUMNS.find((c) => c.header === '宽体 4.2')!;
    const measures = (c: Column) => numbersIn(c.cells.get('常见内尺寸')!);
    const volume = (c: Column) => measures(c).reduce((a, b) => a * b, 1);

    const tip = textsOf('how-to-read', 'tip').join('');
    const [apart] = numbersIn(/宽体窄体差[^，；。]*/.exec(tip)?.[0] ?? '');
    expect(apart).toBe(Math.round(volume(wide) - volume(narrow)));

    const warning = textsOf('m42', 'warn').join('');
    const [side] = numbersIn(/一排摆两个[^，；。]*/.exec(warning)?.[0] ?? '');
    expect(side).toBeDefined();
    expect([side! > measures(narrow)[1]!, side! <= measures(wide)[1]!]).toEqual([true, true]);
  });

  it('shows the eight bodies of its own sections in the "八种车先认个脸" table, in their order', () => {
    const [looks] = sectionOf('vehicles', 'looks').blocks.filter((b): b is Table => b.type === 'table');
    const bodies = sections.filter((s) => s.image).map((s) => s.title);
    expect(looks!.rows.map((row) => row[0])).toEqual(bodies);
  });
});

describe("the handbook's confirmation text", () => {
  it("is the order card's text with a blank for every value", () => {
    const [copy] = sectionOf('contract', 'text').blocks.filter((b) => b.type === 'copy');
    expect(copy && 'text' in copy ? copy.text.split('\n') : []).toEqual([
      CONFIRMATION_TITLE,
      ...CONFIRMATION_LABELS.map((label) => `${label}：______`),
      '',
      ...CONFIRMATION_TERMS,
    ]);
  });
});
