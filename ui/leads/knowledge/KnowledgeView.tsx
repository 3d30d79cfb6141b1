// The employee handbook ("员工知识库"): the module list with its search, and
// a module page opened at its top or at the section a result points to.
// Everything is compiled in; nothing is fetched.

import { useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { StageHead } from '../../frame/components';
import '../../style/knowledge.css';
import { KNOWLEDGE_BASE } from './handbook';
import { searchKnowledgeBase, type KbBlock, type KbModule } from './model';

export interface KnowledgeViewProps {
  onBack: () => void;
}

interface Place {
  moduleId: string;
  /** Opened at this section; at the module's top without one. */
  sectionId?: string;
}

/** Puts the element at the top of the scrolling pane when a page is drawn. */
function useScrolledToTop(target: RefObject<HTMLElement | null>) {
  // Before paint: the page never shows at the previous page's scroll position.
  useLayoutEffect(() => {
    target.current?.scrollIntoView({ block: 'start' });
  }, [target]);
}

export function KnowledgeView({ onBack }: KnowledgeViewProps) {
  // The query lives here, not in the list page, so "返回" from a module finds it again.
  const [query, setQuery] = useState('');
  const [place, setPlace] = useState<Place | null>(null);
  const module = place && KNOWLEDGE_BASE.modules.find((m) => m.id === place.moduleId);

  if (module) {
    return <ModulePage module={module} sectionId={place.sectionId} onBack={() => setPlace(null)} />;
  }
  return <ListPage query={query} onQuery={setQuery} onOpen={setPlace} onBack={onBack} />;
}

interface ListPageProps {
  query: string;
  onQuery: (query: string) => void;
  onOpen: (place: Place) => void;
  onBack: () => void;
}

function ListPage({ query, onQuery, onOpen, onBack }: ListPageProps) {
  const top = useRef<HTMLDivElement>(null);
  useScrolledToTop(top);
  const trimmed = query.trim();
  const results = useMemo(() => searchKnowledgeBase(query), [query]);

  return (
    <div ref={top} className="knowledge">
      <StageHead title={KNOWLEDGE_BASE.title} onBack={onBack} />
      <div className="stage-body">
        <div className="kb-column stack">
          <input
            type="search"
            value={query}
            placeholder="搜车长、押车、雨布、到付"
            onChange={(event) => onQuery(event.target.value)}
          />
          {!trimmed ? (
            <>
              <p className="muted">{KNOWLEDGE_BASE.intro}</p>
              {KNOWLEDGE_BASE.modules.map((m, index) => (
                <button key={m.id} type="button" className="card kb-entry" onClick={() => onOpen({ moduleId: m.id })}>
                  <strong>
                    {index + 1}. {m.title}
                  </strong>
                  <span className="meta">{m.blurb}</span>
                </button>
              ))}
            </>
          ) : results.length === 0 ? (
            <div className="empty">没有找到「{trimmed}」</div>
          ) : (
            results.map((r) => (
              <button
                key={r.key}
                type="button"
                className="card kb-entry"
                onClick={() => onOpen({ moduleId: r.moduleId, sectionId: r.sectionId })}
              >
                <span className="meta">{r.moduleTitle}</span>
                <span className="card-title">{r.sectionTitle}</span>
                <span className="meta">{r.snippet}</span>
              </button>
            ))
          )}
        </div>
      </div>
    </div>
  );
}

interface ModulePageProps {
  module: KbModule;
  sectionId?: string;
  onBack: () => void;
}

function ModulePage({ module, sectionId, onBack }: ModulePageProps) {
  const top = useRef<HTMLDivElement>(null);
  const opened = useRef<HTMLElement>(null);
  useScrolledToTop(sectionId ? opened : top);

  return (
    <div ref={top} className="knowledge">
      <StageHead title={module.title} onBack={onBack} />
      {/* Opened at a section, the pane must be able to bring even the last one to its top. */}
      <div className={sectionId ? 'stage-body kb-module at-section' : 'stage-body kb-module'}>
        {module.sections.map((section) => (
          <section
            key={section.id}
            id={`sec-${section.id}`}
            ref={section.id === sectionId ? opened : undefined}
            className="kb-section"
          >
            <h2>{section.title}</h2>
            {section.blocks.map((block, index) => (
              // The handbook is constant: a block's place is its identity.
              <Block key={index} block={block} />
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}

function Block({ block }: { block: KbBlock }) {
  switch (block.type) {
    case 'p':
      return <p>{block.text}</p>;
    case 'h':
      return <h3>{block.text}</h3>;
    case 'tip':
      return <div className="note">{block.text}</div>;
    case 'warn':
      return <div className="kb-warn">{block.text}</div>;
    case 'copy':
      return <p className="kb-copy">{block.text}</p>;
    case 'bullets':
    case 'steps':
      return (
        <ul>
          {block.items.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      );
    case 'table':
      return (
        <div className="kb-table">
          <table>
            <thead>
              <tr>
                {block.headers.map((header, index) => (
                  <th key={index}>{header}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {block.rows.map((row, r) => (
                <tr key={r}>
                  {row.map((cell, c) => (
                    <td key={c}>{cell}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    case 'script':
      return (
        <div className="kb-script">
          <strong>{block.who}</strong>
          {block.lines.map((line, index) => (
            <p key={index}>{line}</p>
          ))}
        </div>
      );
  }
}
