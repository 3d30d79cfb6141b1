// Small building blocks every module view shares: the modal dialog and its
// keyboard focus, the stage header and the stat tile.

import {
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden], [inert]'));
}

/**
 * Whether `box` is the modal dialog on top now: the last one in the page
 * outside an inert part (the lock screen makes the shell under it inert, and
 * the layers are drawn in stacking order).
 */
export function isTopDialog(box: HTMLElement): boolean {
  return topDialog() === box;
}

function topDialog(): HTMLElement | undefined {
  const open = [...document.querySelectorAll<HTMLElement>('[aria-modal="true"]')].filter(
    (dialog) => !dialog.closest('[inert]'),
  );
  return open[open.length - 1];
}

const focusInto = (box: HTMLElement) => (focusables(box)[0] ?? box).focus();

/**
 * Keyboard focus for a modal dialog `box` (give it tabIndex -1): on opening
 * the focus moves into it (unless a field of it took it with autoFocus, or
 * it opens under the lock screen) and Tab and Shift+Tab then go round inside
 * it while it is on top; on closing the focus goes back to where it was, or
 * into the dialog that is now on top when that was elsewhere, or to the
 * rail's current entry when it came from nowhere.
 */
export function useDialogFocus(boxRef: RefObject<HTMLElement | null>): void {
  // Read while rendering: an autoFocus field inside the box takes the focus
  // before any effect of the dialog runs.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    if (isTopDialog(box) && !box.contains(document.activeElement)) focusInto(box);

    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || !isTopDialog(box)) return;
      const all = focusables(box);
      const active = document.activeElement;
      let next: HTMLElement | undefined;
      if (all.length === 0) next = box;
      else if (!box.contains(active)) next = event.shiftKey ? all[all.length - 1] : all[0];
      else if (event.shiftKey && (active === all[0] || active === box)) next = all[all.length - 1];
      else if (!event.shiftKey && active === all[all.length - 1]) next = all[0];
      if (next) {
        event.preventDefault();
        next.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      // Back to the opener, unless the user has already put the focus elsewhere.
      const active = document.activeElement;
      if (active !== null && active !== document.body && !box.contains(active)) return;
      const top = topDialog();
      if (opener?.isConnected && opener !== document.body && (!top || top.contains(opener))) opener.focus();
      else if (top) focusInto(top);
      // Nothing to go back to (a pop-up that came by itself): the current entry
      // of the rail, so that the keyboard starts again from the top of the window.
      else document.querySelector<HTMLElement>('nav [aria-current="page"]')?.focus();
    };
  }, [boxRef, opener]);
}

export interface BackdropPressHandlers {
  onMouseDown: (event: ReactMouseEvent<HTMLElement>) => void;
  onMouseUp: (event: ReactMouseEvent<HTMLElement>) => void;
  onClick: (event: ReactMouseEvent<HTMLElement>) => void;
}

/**
 * The handlers that make a backdrop answer a press on itself alone. The
 * page clicks the nearest element holding both ends of a press, so a text
 * selection dragged from a field out onto the backdrop clicks the backdrop:
 * judged by the click alone, the dialog would close and lose what was typed.
 * A press counts only when it both starts and ends on the backdrop; a click
 * without a press seen before it (a script's) counts as on the backdrop.
 */
export function useBackdropPress(onPress: () => void): BackdropPressHandlers {
  // Where the press began and ended: on the backdrop itself, elsewhere, or not seen.
  const down = useRef<boolean | null>(null);
  const up = useRef<boolean | null>(null);
  return {
    onMouseDown: (event) => {
      down.current = event.target === event.currentTarget;
      up.current = null;
    },
    onMouseUp: (event) => {
      up.current = event.target === event.currentTarget;
    },
    onClick: (event) => {
      const onBackdrop = event.target === event.currentTarget && down.current !== false && up.current !== false;
      down.current = null;
      up.current = null;
      if (onBackdrop) onPress();
    },
  };
}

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
 * press on the backdrop (starting and ending there) act like "关闭"; presses
 * inside the box do not. With
 * `noEscape` only "关闭" and the backdrop close it.
 */
export function Modal({ title, onClose, children, className, noEscape = false, closeDisabled = false }: ModalProps) {
  const backRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  useDialogFocus(boxRef);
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

  const backdrop = useBackdropPress(() => {
    if (!closeDisabled) onClose();
  });

  return (
    <div ref={backRef} className="modal-back" {...backdrop}>
      <div
        ref={boxRef}
        className={className ? `modal ${className}` : 'modal'}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
      >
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
