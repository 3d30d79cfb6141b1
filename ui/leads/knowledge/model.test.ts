import { describe, expect, it } from 'vitest';
import { searchKnowledgeBase, type KbSection, type KnowledgeBase } from './model';

// The search on a small handbook of its own, where each rule shows alone.

const many = (prefix: string, count: number): KbSection[] =>
  Array.from({ length: count }, (_, i) => ({
    id: `${prefix}${i + 1}`,
    title: `${prefix} 第${i + 1}节`,
    blocks: [{ type: 'p', text: '每节都有的常用词' }],
  }));

const BASE: KnowledgeBase = {
  title: '测试手册',
  intro: '',
  modules: [
    {
      id: 'cars',
      title: '认车',
      blurb: '认车的一句话',
      sections: [
        {
          id: 'box',
          title: '厢式 Van',
          blocks: [
            {
              type: 'p',
              text: '零一二三四五六七八九十一二三四五六七八九十关键词在这里，后面还有很多很多字要一直写下去才能看出截到哪里为止的那个位置，再多写一些。',
            },
            { type: 'table', headers: ['表头独有', '列'], rows: [['格子里', '第二格']] },
            { type: 'script', who: '说话人独有', lines: ['台词独有'] },
          ],
        },
        {
          id: 'list',
          title: '清单',
          blocks: [
            { type: 'bullets', items: ['第一条', '第二条'] },
            { type: 'tip', text: '认车要看车厢' },
          ],
        },
      ],
    },
    { id: 'a', title: '甲', blurb: '', sections: many('a', 20) },
    { id: 'b', title: '乙', blurb: '', sections: many('b', 20) },
  ],
};

const search = (query: string) => searchKnowledgeBase(query, BASE);
const keys = (query: string) => search(query).map((r) => r.key);

describe('searchKnowledgeBase', () => {
  it.each([
    ['a blank query', '   '],
    ['a word only in a table header', '表头独有'],
    ['a speaker label', '说话人独有'],
    ['a dialogue line', '台词独有'],
    ['Latin letters in another case', 'van'],
  ])('finds nothing for %s', (_name, query) => {
    expect(search(query)).toEqual([]);
  });

  it.each([
    ['a title', 'Van', ['cars-box']],
    ['a table cell', '第二格', ['cars-box']],
    ['a list item', '第二条', ['cars-list']],
    ['the query trimmed', '  第一条\n', ['cars-list']],
  ])('finds a section by %s', (_name, query, expected) => {
    expect(keys(query)).toEqual(expected);
  });

  it('cuts the snippet from 12 characters before the match to 42 from its start', () => {
    const hits = search('关键词');
    expect(hits).toEqual([{
      key: 'cars-box',
      moduleId: 'cars',
      sectionId: 'box',
      moduleTitle: '认车',
      sectionTitle: '厢式 Van',
      snippet: '九十一二三四五六七八九十关键词在这里，后面还有很多很多字要一直写下去才能看出截到哪里为止的那个位置，再多写一',
    }]);
    expect(hits[0]?.snippet).toHaveLength(12 + 42);
  });

  it('starts a snippet at the text when the match is near its beginning and shows line feeds as blanks', () => {
    // The title and the table's cells are joined by line feeds in the searched text.
    expect(search('厢式')[0]?.snippet.startsWith('厢式 Van 零一二')).toBe(true);
    expect(search('第二格')[0]?.snippet).toBe('再多写一些。  格子里 第二格 ');
  });

  it('lists every section of a module whose title matches, the blurb standing in where the text lacks the words', () => {
    expect(search('认车').map((r) => [r.key, r.snippet])).toEqual([
      ['cars-box', '认车的一句话'],
      ['cars-list', '清单  第一条 第二条 认车要看车厢'],
    ]);
  });

  it('keeps only the first 30 hits, in module and section order', () => {
    const hits = keys('常用词');
    expect(hits).toHaveLength(30);
    expect(hits.slice(0, 2)).toEqual(['a-a1', 'a-a2']);
    expect(hits.slice(19, 21)).toEqual(['a-a20', 'b-b1']);
    expect(hits[29]).toBe('b-b10');
  });
});
