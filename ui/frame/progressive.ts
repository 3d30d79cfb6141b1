// Long lists drawn a screenful first: a list of hundreds of cards shows its
// first rows at once and grows in the following moments, so an answer never
// holds the window for the time it takes to build every row.

import { useEffect, useState } from 'react';

/** Rows drawn at once, and added per step afterwards. */
export const FIRST_ROWS = 24;
export const STEP_ROWS = 60;
/** Pause between steps: a frame, so each step is painted and input is served between them. */
export const STEP_MS = 16;

interface Shown<T> {
  items: readonly T[];
  count: number;
}

/**
 * The part of `items` to draw now: the first rows for a new list, growing
 * step by step to the whole list. A new list (another array) starts again;
 * callers keep the array stable (useMemo) while it is the same list.
 */
export function useProgressiveList<T>(items: readonly T[]): readonly T[] {
  const [shown, setShown] = useState<Shown<T>>(() => ({ items, count: FIRST_ROWS }));
  let current = shown;
  if (shown.items !== items) {
    // A new list: start from the first rows in this very render.
    current = { items, count: FIRST_ROWS };
    setShown(current);
  }
  const complete = current.count >= items.length;
  useEffect(() => {
    if (complete) return;
    const timer = setTimeout(() => {
      setShown((s) => (s.items === items ? { items, count: s.count + STEP_ROWS } : s));
    }, STEP_MS);
    return () => clearTimeout(timer);
  }, [items, complete, current.count]);
  return complete ? items : items.slice(0, current.count);
}
