// The handbook's search. Pure: the data is a constant compiled into the
// interface, and the search reads nothing else.

import { KNOWLEDGE_BASE } from './handbook';
import type { KbSection, KnowledgeBase } from './types';

export type { KbBlock, KbModule, KbSection, KnowledgeBase } from './types';

export interface KbSearchResult {
  /** Module id + "-" + section id. */
  key: string;
  moduleId: string;
  sectionId: string;
  moduleTitle: string;
  sectionTitle: string;
  snippet: string;
}

export const MAX_RESULTS = 30;
const SNIPPET_BEFORE = 12;
const SNIPPET_FROM_MATCH = 42;

/**
 * What a section is found by: its title and its blocks' texts, list items and
 * table cells. Table headers and dialogue lines stay out: a header word is in
 * every row under it, and a script's lines are sample talk, not the rule.
 */
function searchText(section: KbSection): string {
  const pieces = [section.title];
  for (const block of section.blocks) {
    if ('text' in block) pieces.push(block.text);
    else pieces.push('');
    if ('items' in block) pieces.push(...block.items);
    if (block.type === 'table') for (const row of block.rows) pieces.push(...row);
  }
  return pieces.join('\n');
}

// The handbook never changes while the page runs: each section's text is joined once.
const searchTexts = new WeakMap<KbSection, string>();

function searchTextOf(section: KbSection): string {
  let text = searchTexts.get(section);
  if (text === undefined) {
    text = searchText(section);
    searchTexts.set(section, text);
  }
  return text;
}

/** Sections whose text holds the query, or of a module whose title does; case-sensitive, at most 30. */
export function searchKnowledgeBase(query: string, base: KnowledgeBase = KNOWLEDGE_BASE): KbSearchResult[] {
  const q = query.trim();
  if (!q) return [];
  const results: KbSearchResult[] = [];
  for (const module of base.modules) {
    const byTitle = module.title.includes(q);
    for (const section of module.sections) {
      if (results.length >= MAX_RESULTS) return results;
      const text = searchTextOf(section);
      const at = text.indexOf(q);
      if (at < 0 && !byTitle) continue;
      results.push({
        key: `${module.id}-${section.id}`,
        moduleId: module.id,
        sectionId: section.id,
        moduleTitle: module.title,
        sectionTitle: section.title,
        snippet:
          at < 0
            ? module.blurb
            : text.slice(Math.max(0, at - SNIPPET_BEFORE), at + SNIPPET_FROM_MATCH).replace(/\n/g, ' '),
      });
    }
  }
  return results;
}
