import { describe, expect, it } from 'vitest';
import { KNOWLEDGE_BASE } from './handbook';
import { searchKnowledgeBase } from './model';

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
