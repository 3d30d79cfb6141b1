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

/** The full-window reader of the user agreement and the privacy policy. */
export function LegalReader({ doc, onClose, onOpen }: LegalReaderProps) {
  const document = LEGAL_DOCUMENTS[doc];
  return (
    <div className="legal-layer" role="dialog" aria-modal="true" aria-label={document.barTitle}>
      <div className="legal-bar">
        <span>{document.barTitle}</span>
        {/* Focus moves into the reader so keyboard users land in it. */}
        <button type="button" className="btn small" autoFocus onClick={onClose}>
          关闭
        </button>
      </div>
      {/* Keyed so that switching documents starts again at the top. */}
      <div className="legal-scroll" key={doc}>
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
