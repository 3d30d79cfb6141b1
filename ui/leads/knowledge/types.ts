// The handbook's shape: the text is data, compiled into the interface.

export type KbBlock =
  | { type: 'p' | 'h' | 'tip' | 'warn' | 'copy'; text: string }
  | { type: 'bullets' | 'steps'; items: readonly string[] }
  | { type: 'table'; headers: readonly string[]; rows: readonly (readonly string[])[] }
  | { type: 'script'; who: string; lines: readonly string[] };

export interface KbSection {
  /** Unique within its module; the page anchor is "sec-" + id. */
  id: string;
  title: string;
  /** A picture key for the vehicle bodies; not shown. */
  image?: string;
  blocks: readonly KbBlock[];
}

export interface KbModule {
  id: string;
  title: string;
  /** The one line under the title in the module list. */
  blurb: string;
  sections: readonly KbSection[];
}

export interface KnowledgeBase {
  title: string;
  intro: string;
  modules: readonly KbModule[];
}
