// One lead in the list: name and tag, the reclaim countdown, the route and
// a line of goods, deals and the latest result.

import { memo, useRef } from 'react';
import { useClock, useOnScreen } from '../frame/clock';
import { hasReclaimCountdown, leadMetaLine, leadName, leadRoute, leadTag } from './listing';
import type { Lead } from './model';
import { ReclaimCountdown } from './ReclaimCountdown';

// The only part of a row that follows the clock: a tick redraws these
// figures and never the rows around them.
function TickingReclaim({ reclaimAt, reclaimKind }: { reclaimAt: string; reclaimKind: string }) {
  const ref = useRef<HTMLDivElement>(null);
  // Off screen it keeps its last figures and catches up when scrolled near.
  const now = useClock(useOnScreen(ref));
  return (
    <div ref={ref}>
      <ReclaimCountdown reclaimAt={reclaimAt} reclaimKind={reclaimKind} now={now} />
    </div>
  );
}

export interface LeadRowProps {
  lead: Lead;
  active: boolean;
  onSelect: (id: number) => void;
}

function LeadRowView({ lead, active, onSelect }: LeadRowProps) {
  const tag = leadTag(lead);
  const meta = leadMetaLine(lead);
  return (
    <button
      type="button"
      className={active ? 'row-card pick active lead-row' : 'row-card pick lead-row'}
      aria-pressed={active}
      onClick={() => onSelect(lead.id)}
    >
      <div className="row">
        <div className="card-title grow">{leadName(lead)}</div>
        {tag && <span className={lead.watched ? 'tag accent' : 'tag'}>{tag}</span>}
      </div>
      {/* Only a readable time subscribes to the clock. */}
      {hasReclaimCountdown(lead.reclaimAt, lead.reclaimKind) && (
        <TickingReclaim reclaimAt={lead.reclaimAt} reclaimKind={lead.reclaimKind} />
      )}
      <div className="meta">{leadRoute(lead)}</div>
      {meta && <div className="meta">{meta}</div>}
    </button>
  );
}

/** Memoised: a tick, typing in the search or another lead's change leaves the row alone. */
export const LeadRow = memo(LeadRowView);
