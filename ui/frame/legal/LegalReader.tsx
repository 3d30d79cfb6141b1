import { useEffect, useRef } from 'react';
import { isTopDialog, useDialogFocus } from '../components';
import { LEGAL_DOCUMENTS, type LegalBlock, type LegalDocKey } from './documents';

interface LegalReaderProps {
  doc: LegalDocKey;
  onClose: () => void;
  /** Switches the reader to another document (the `open` blocks). */
  onOpen: (doc: LegalDocKey) => void;
}

function Block({ block, onOpen }: { block: LegalBlock; onOpen: (doc: LegalDocKey) => void }) {
  switch (block.kind) {
    case 'meta':
      return <p className="meta">{block.text}</p>;
    case 'notice':
      return <div className="notice">{block.text}</div>;
    case 'h2':
      return <h2>{block.text}</h2>;
    case 'h3':
      return <h3>{block.text}</h3>;
    case 'li':
      return (
        <p className="bullet">
          <span className="bullet-mark">· </span>
          {block.text}
        </p>
      );
    case 'open':
      return (
        <button type="button" className="jump" onClick={() => onOpen(block.doc)}>
          {block.text}
        </button>
      );
    default:
      return <p>{block.text}</p>;
  }
}

/**
 * The full-window reader of the user agreement and the privacy policy.
 * Escape closes it like "关闭" while it is the dialog on top.
 */
export function LegalReader({ doc, onClose, onOpen }: LegalReaderProps) {
  const document = LEGAL_DOCUMENTS[doc];
  const layerRef = useRef<HTMLDivElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  useDialogFocus(layerRef);

  // The text itself takes the focus, on opening and on every switch, so that
  // the arrow and page keys read it at once.
  useEffect(() => {
    scrollRef.current?.focus();
  }, [doc]);

  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  }, [onClose]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const layer = layerRef.current;
      if (event.key === 'Escape' && layer && isTopDialog(layer)) closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      ref={layerRef}
      className="legal-layer"
      role="dialog"
      aria-modal="true"
      aria-label={document.barTitle}
      tabIndex={-1}
    >
      <div className="legal-bar">
        <span>{document.barTitle}</span>
        <button type="button" className="btn small" onClick={onClose}>
          关闭
        </button>
      </div>
      {/* Keyed so that switching documents starts again at the top. */}
      <div
        ref={scrollRef}
        key={doc}
        className="legal-scroll"
        role="region"
        aria-label={document.heading}
        tabIndex={0}
      >
        <article className="legal-doc">
          <h1 className="page-title">{document.heading}</h1>
          {document.blocks.map((block, i) => (
            <Block key={i} block={block} onOpen={onOpen} />
          ))}
        </article>
      </div>
    </div>
  );
}
