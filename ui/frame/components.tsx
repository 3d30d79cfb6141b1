// Small building blocks every module view shares: the modal dialog, the
// stage header and the stat tile.

import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';

interface ModalProps {
  title: string;
  onClose: () => void;
  children: ReactNode;
  /** Extra classes for the box (e.g. "stack"). */
  className?: string;
  /** Escape leaves the dialog open (a form that must not be lost to a stray key). */
  noEscape?: boolean;
  /** "关闭" greyed out (and Escape and the backdrop deaf) while the dialog's call runs. */
  closeDisabled?: boolean;
}

/**
 * A titled box on a backdrop with a "关闭" button in its header. Escape and a
 * press on the backdrop act like "关闭"; presses inside the box do not. With
 * `noEscape` only "关闭" and the backdrop close it.
 */
export function Modal({ title, onClose, children, className, noEscape = false, closeDisabled = false }: ModalProps) {
  const backRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  const noEscapeRef = useRef(noEscape || closeDisabled);
  useEffect(() => {
    closeRef.current = onClose;
    noEscapeRef.current = noEscape || closeDisabled;
  }, [onClose, noEscape, closeDisabled]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Only the topmost layer answers: a later dialog, the lock screen or
      // the update dialog over this one takes the key instead.
      const layers = document.querySelectorAll('.modal-back');
      if (layers[layers.length - 1] !== backRef.current) return;
      // Topmost but deaf to Escape: the key goes nowhere, not to a dialog below.
      if (noEscapeRef.current) return;
      closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div
      ref={backRef}
      className="modal-back"
      onClick={(event) => {
        if (event.target === event.currentTarget && !closeDisabled) onClose();
      }}
    >
      <div className={className ? `modal ${className}` : 'modal'} role="dialog" aria-modal="true" aria-label={title}>
        <div className="modal-head">
          <h2>{title}</h2>
          <button type="button" className="btn small" disabled={closeDisabled} onClick={onClose}>
            关闭
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

interface StageHeadProps {
  title: ReactNode;
  /** Shows "返回" on the left when given. */
  onBack?: () => void;
  actions?: ReactNode;
}

/** The title row of a module screen. */
export function StageHead({ title, onBack, actions }: StageHeadProps) {
  return (
    <header className="stage-head">
      {onBack && (
        <button type="button" className="btn ghost small" onClick={onBack}>
          返回
        </button>
      )}
      <h1>{title}</h1>
      <div className="grow">{actions}</div>
    </header>
  );
}

/** A label above a bold value; "—" when the value is missing. */
export function StatTile({ label, value }: { label: ReactNode; value: ReactNode }) {
  const missing = value === null || value === undefined || value === '' || Number.isNaN(value);
  return (
    <div className="stat">
      <div>{label}</div>
      <div>{missing ? '—' : value}</div>
    </div>
  );
}

/** Enter pressed to submit; Enter while an input method is still composing picks a candidate instead. */
export function isEnter(event: ReactKeyboardEvent): boolean {
  return event.key === 'Enter' && !event.nativeEvent.isComposing;
}
