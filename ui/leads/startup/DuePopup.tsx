// Today's due lead appointments, one at a time, after sign-in. A lead once
// shown (whichever way the employee leaves it) is not shown again today.

import { useEffect, useState } from 'react';
import { Modal } from '../../frame/components';
import { markDueSeen, readDueSeen } from '../reminders';
import { fetchDueLeads } from './api';
import { dueTitle, type DueLead } from './model';

export interface DuePopupProps {
  /** Opens the leads view at this followed lead. */
  onOpen: (leadId: number) => void;
  /** Told once the pop-up has nothing (more) to show: the shell's start-up is over. */
  onSettled?: () => void;
}

export function DuePopup({ onOpen, onSettled }: DuePopupProps) {
  const [leads, setLeads] = useState<DueLead[]>([]);
  const [index, setIndex] = useState(0);
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    let live = true;
    const seen = new Set(readDueSeen());
    fetchDueLeads().then(
      (items) => {
        if (!live) return;
        setLeads(items.filter((lead) => !seen.has(lead.id)));
        setLoaded(true);
      },
      () => {
        // Nothing to remind of; the pop-up simply does not show.
        if (live) setLoaded(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const done = loaded && index >= leads.length;
  useEffect(() => {
    if (done) onSettled?.();
  }, [done, onSettled]);

  const lead = leads[index];
  if (!lead) return null;

  const last = index === leads.length - 1;
  const next = () => {
    markDueSeen(lead.id);
    setIndex((i) => i + 1);
  };
  const follow = () => {
    markDueSeen(lead.id);
    setIndex(leads.length);
    onOpen(lead.id);
  };

  return (
    <Modal title={dueTitle(lead, index + 1, leads.length)} onClose={next} className="stack">
      <div className="card-title">{lead.contactName}</div>
      {lead.whenText && (
        <div className="hint-line accent">
          <b>{lead.whenText}</b>
        </div>
      )}
      {lead.route && <div>{lead.route}</div>}
      {lead.note && <div className="meta">{lead.note}</div>}
      {lead.contactPhone && <div className="phone-num">{lead.contactPhone}</div>}
      <div className="row">
        <button type="button" className="btn" onClick={next}>
          {last ? '知道了' : '下一条'}
        </button>
        <button type="button" className="btn primary" onClick={follow}>
          去跟进
        </button>
      </div>
    </Modal>
  );
}
