// The start-up warning about followed leads that will return to the pool
// within 5 days. It checks when it starts and whenever the window comes back
// into view; "稍后" quiets it until the window has been hidden once, so the
// employee is reminded again on returning to the window.
//
// It tells its opener whether it is showing after its first check and each
// time that changes; the due pop-up waits while it shows.

import { useEffect, useEffectEvent, useId, useRef, useState, type ReactNode } from 'react';
import { useDialogFocus } from '../../frame/components';
import { fetchReclaimDue } from './api';
import { reclaimDueLine, reclaimDueText, type ReclaimDue } from './model';

export interface ReclaimDueDialogProps {
  onVisibleChange: (visible: boolean) => void;
  /** Opens the leads view at a channel's returning leads. */
  onOpen: (channel: string) => void;
}

/** How many of the leads the dialog names. */
const LISTED = 3;

export function ReclaimDueDialog({ onVisibleChange, onOpen }: ReclaimDueDialogProps) {
  // undefined until the first check has answered, null while hidden.
  const [due, setDue] = useState<ReclaimDue | null>();
  const suppressed = useRef(false);
  // Each check takes a number; only the latest may change what shows.
  const checks = useRef(0);
  const titleId = useId();

  useEffect(() => {
    let live = true;
    const check = () => {
      const mine = ++checks.current;
      if (suppressed.current) {
        setDue(null);
        return;
      }
      fetchReclaimDue().then(
        (answer) => {
          if (live && mine === checks.current) setDue(answer.count > 0 ? answer : null);
        },
        () => {
          if (live && mine === checks.current) setDue(null);
        },
      );
    };
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') suppressed.current = false;
      else check();
    };
    check();
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      live = false;
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);

  const visible = due === undefined ? undefined : due !== null;
  const report = useEffectEvent((shown: boolean) => onVisibleChange(shown));
  useEffect(() => {
    if (visible !== undefined) report(visible);
  }, [visible]);

  if (!due) return null;

  const quiet = () => {
    suppressed.current = true;
    checks.current++;
    setDue(null);
  };

  // No backdrop press and no Escape: only the two buttons close it.
  return (
    <ReclaimLayer titleId={titleId}>
      <div className="modal-head">
        <h2 id={titleId}>线索即将回到线索池</h2>
      </div>
      <p className="meta">{reclaimDueText(due.count)}</p>
      {due.items.slice(0, LISTED).map((lead) => (
        <div key={lead.id}>
          <b>{lead.contactName}</b>
          <div className="hint-line accent">{reclaimDueLine(lead)}</div>
        </div>
      ))}
      <div className="row">
        <button type="button" className="btn" onClick={quiet}>
          稍后
        </button>
        <button
          type="button"
          className="btn primary"
          onClick={() => {
            const channel = due.items[0]?.channel ?? 'a';
            quiet();
            onOpen(channel);
          }}
        >
          去跟进
        </button>
      </div>
    </ReclaimLayer>
  );
}

/** The layer while it shows: it holds the focus and gives it back when it goes. */
function ReclaimLayer({ titleId, children }: { titleId: string; children: ReactNode }) {
  const boxRef = useRef<HTMLDivElement>(null);
  useDialogFocus(boxRef);
  return (
    <div className="modal-back update-back">
      <div
        ref={boxRef}
        className="modal update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
