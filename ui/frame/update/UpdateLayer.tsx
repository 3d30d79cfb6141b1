// The update dialog, in the root view's top layer: above the lock screen and
// the legal reader. The root view always carries it, so its first build runs
// the one automatic check of this start of the interface.

import { useEffect, useId, useRef } from 'react';
import { useBackdropPress, useDialogFocus } from '../components';
import {
  dialogActions,
  dialogMessage,
  dialogNotice,
  updateStore,
  useUpdateState,
  type UpdateAction,
  type UpdateState,
  type UpdateStore,
} from './store';

let autoCheckStarted = false;

/** Runs `fn` once the next frame has been painted (at once where nothing paints). */
function afterNextPaint(fn: () => void): void {
  if (typeof requestAnimationFrame !== 'function') {
    fn();
    return;
  }
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(fn, 0)));
}

/** Lets a test start the interface afresh (tests only). */
export function resetAutoCheckForTests(): void {
  autoCheckStarted = false;
}

export function UpdateLayer({ store = updateStore }: { store?: UpdateStore }) {
  const s = useUpdateState(store);

  useEffect(() => {
    if (autoCheckStarted) return;
    autoCheckStarted = true;
    // Once the first screen is in the window: the check's work in the host
    // (a thread, a TLS connection) must not hold up the login form.
    afterNextPaint(() => void store.check(false));
  }, [store]);

  const open = s.visible;
  const force = s.force;
  useEffect(() => {
    if (!open || force) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') store.dismiss();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, force, store]);

  return s.visible ? <UpdateDialog s={s} store={store} /> : null;
}

/** The dialog while it is shown: it holds the focus, and gives it back when it goes. */
function UpdateDialog({ s, store }: { s: UpdateState; store: UpdateStore }) {
  const titleId = useId();
  const boxRef = useRef<HTMLDivElement>(null);
  useDialogFocus(boxRef);

  const backdrop = useBackdropPress(() => store.dismiss());
  const notice = dialogNotice(s);
  const actions = dialogActions(s);
  const run: Record<UpdateAction, () => void> = {
    dismiss: () => store.dismiss(),
    save: () => void store.save(),
    install: () => void store.install(),
  };

  return (
    <div className="modal-back update-back" {...backdrop}>
      <div
        ref={boxRef}
        className="modal update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="modal-head">
          <h2 id={titleId}>{s.force ? '必须更新' : '发现新版本'}</h2>
        </div>
        <p className="meta">{dialogMessage(s)}</p>
        {s.downloading && (
          <div
            className="update-bar"
            role="progressbar"
            aria-labelledby={titleId}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={s.progress}
          >
            <div style={{ width: `${s.progress}%` }} />
          </div>
        )}
        {notice && <p className="meta">{notice}</p>}
        {actions.length > 0 && (
          <div className="row">
            {actions.map((b) => (
              <button
                key={b.action}
                type="button"
                className={b.primary ? (actions.length === 1 ? 'btn primary block' : 'btn primary') : 'btn'}
                onClick={run[b.action]}
              >
                {b.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
