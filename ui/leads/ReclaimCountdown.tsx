// The time until a lead goes back: to the pool (a lead with feedback) or
// out of the employee's hands (a lead still waiting for feedback). Drawn
// from the `now` it is given, so the caller's one-second clock drives it;
// list rows use the small form, the lead card the large one.

import type { CSSProperties } from 'react';
import { reclaimCountdown } from './listing';

export interface ReclaimCountdownProps {
  /** The backend's reclaim time, a UTC+8 wall-clock text. */
  reclaimAt: string;
  /** "pool" or "hold"; anything else shows nothing. */
  reclaimKind: string;
  /** Epoch milliseconds. */
  now: number;
  large?: boolean;
}

const TONES = {
  warn: { color: 'var(--warn)', background: 'var(--warn-bg)' },
  bad: { color: 'var(--bad)', background: 'var(--bad-bg)' },
} as const;

export function ReclaimCountdown({ reclaimAt, reclaimKind, now, large = false }: ReclaimCountdownProps) {
  const shown = reclaimCountdown(reclaimAt, reclaimKind, now);
  if (!shown) return null;
  const box: CSSProperties = {
    ...TONES[shown.tone],
    display: 'grid',
    gap: large ? 4 : 2,
    padding: large ? '14px 16px' : '8px 12px',
    borderRadius: large ? 14 : 10,
  };
  return (
    <div className={large ? `reclaim-countdown large ${shown.tone}` : `reclaim-countdown ${shown.tone}`} style={box}>
      <div style={{ fontSize: 12, fontWeight: 600 }}>{shown.title}</div>
      <div className={`countdown ${shown.tone}`} style={{ fontSize: large ? 28 : 20, lineHeight: 1.2 }}>
        {shown.figures}
      </div>
      <div style={{ fontSize: 12 }}>{shown.footer}</div>
    </div>
  );
}
