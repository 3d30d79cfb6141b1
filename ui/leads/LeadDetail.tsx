// The selected lead: who and what, claim and watch, and at its foot the
// feedback panel of its kind — the lead card for the scoped channels, the
// A1 feedback panel for a pool lead the employee has claimed.

import { useClock } from '../frame/clock';
import { A1FeedbackPanel, LeadCard } from './feedback';
import { canClaimLead, detailNumberLine, holdsPoolLead, leadName } from './listing';
import type { Lead } from './model';

// The lead card's countdown follows the clock; the detail around it does not.
function ClockedLeadCard({ leadId, onSaved }: { leadId: number; onSaved: () => void }) {
  const now = useClock();
  return <LeadCard leadId={leadId} now={now} onSaved={onSaved} />;
}

export interface LeadDetailProps {
  lead: Lead;
  /** The view's channel: it decides the number line and the panel at the foot. */
  channel: string;
  scoped: boolean;
  /** A claim or watch change of this lead is running: its buttons wait. */
  busy: boolean;
  onClaim: (lead: Lead) => void;
  onToggleWatch: (lead: Lead) => void;
  /** A feedback was taken: the list moves the lead on (scope, counts, tag). */
  onFeedbackSaved: () => void;
}

export function LeadDetail({ lead, channel, scoped, busy, onClaim, onToggleWatch, onFeedbackSaved }: LeadDetailProps) {
  const claimable = canClaimLead(lead);
  return (
    <div className="stack lead-detail">
      <div className="detail-title">{leadName(lead)}</div>
      <div className="meta">{detailNumberLine(lead, scoped)}</div>
      {lead.remark && <p>{lead.remark}</p>}
      {(claimable || scoped) && (
        <div className="row">
          {claimable && (
            <button type="button" className="btn primary" disabled={busy} onClick={() => onClaim(lead)}>
              认领
            </button>
          )}
          {scoped && (
            <button type="button" className="btn" disabled={busy} onClick={() => onToggleWatch(lead)}>
              {lead.watched ? '取消关注' : '关注'}
            </button>
          )}
        </div>
      )}
      {/* Keyed by lead: another lead's panel starts afresh. */}
      {scoped && <ClockedLeadCard key={lead.id} leadId={lead.id} onSaved={onFeedbackSaved} />}
      {channel === 'a1' && holdsPoolLead(lead) && (
        <A1FeedbackPanel key={lead.id} lead={lead} onSaved={onFeedbackSaved} />
      )}
    </div>
  );
}
