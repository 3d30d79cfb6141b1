// A deadline countdown: the only part of an order card that follows the
// clock, so a tick redraws these figures and never the cards around them.

import { useLayoutEffect, useRef } from 'react';
import { useClock, useOnScreen } from '../frame/clock';
import { deadlineText, msUntil } from '../frame/helpers';
import { countdownClass } from './listing';

interface CountdownProps {
  deadlineAt: string;
  label: string;
  /** Told whether the time has run out, on mount and whenever that changes. */
  onRunOut?: (ranOut: boolean) => void;
}

function Ticking({ deadlineAt, label, onRunOut }: CountdownProps) {
  const ref = useRef<HTMLSpanElement>(null);
  // Off screen it keeps its last text and catches up when scrolled near.
  const now = useClock(useOnScreen(ref));
  const ms = msUntil(deadlineAt, now);
  const ranOut = ms !== undefined && ms <= 0;
  // Before paint, so an order that is already late never flashes an ordinary badge.
  useLayoutEffect(() => {
    onRunOut?.(ranOut);
  }, [ranOut, onRunOut]);
  return (
    <span ref={ref} className={countdownClass(ms)}>
      {deadlineText(deadlineAt, label, now)}
    </span>
  );
}

/** The label and the time left until a backend time; the label alone when there is no time to count. */
export function Countdown(props: CountdownProps) {
  // Whether a time can be read does not depend on the moment: only a
  // readable one subscribes to the clock.
  if (msUntil(props.deadlineAt, 0) === undefined) {
    return props.label ? <span className="countdown">{props.label}</span> : null;
  }
  return <Ticking {...props} />;
}
