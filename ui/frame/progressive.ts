// Long lists drawn a screenful first: a list of hundreds of cards shows its
// first rows at once and grows in the following moments, so an answer never
// holds the window for the time it takes to build every row.
//
// Every action reloads its list from the backend, and the employee is
// usually far down it: a reload of the same list keeps the rows drawn and
// the pane where it is, and only another list (tab, scope, filters, query)
// starts again from the top.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** Rows drawn at once, and added per step afterwards. */
export const FIRST_ROWS = 24;
export const STEP_ROWS = 60;
/**
 * The longest pause between steps: a little over a frame (16 ms at 60 Hz),
 * so each step is painted and input is served between them.
 */
export const STEP_MS = 20;

/**
 * Runs `step` once the next frame has been drawn: the rows already in the
 * page are painted before more are built, so the first screenful shows as
 * soon as it can and does not wait on the step after it. A frame comes
 * within 17 ms at 60 Hz; where none comes (a page in the background, no
 * requestAnimationFrame) a timer takes the step after STEP_MS.
 */
function afterNextFrame(step: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame: number | undefined;
  const stop = () => {
    if (timer !== undefined) clearTimeout(timer);
    if (frame !== undefined) cancelAnimationFrame(frame);
  };
  timer = setTimeout(() => {
    stop();
    step();
  }, STEP_MS);
  if (typeof requestAnimationFrame === 'function') {
    frame = requestAnimationFrame(() => {
      frame = undefined;
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(step, 0);
    });
  }
  return stop;
}

interface Shown<T> {
  listKey: string;
  items: readonly T[];
  count: number;
}

/**
 * The part of `items` to draw now. `listKey` names the list (tab, scope,
 * filters, query): another key starts from the first rows and grows step by
 * step to the whole list; a new array under the same key is that list
 * reloaded and keeps at least what was drawn, so the rows the employee has
 * scrolled to never vanish under them.
 */
export function useProgressiveList<T>(items: readonly T[], listKey: string): readonly T[] {
  const [shown, setShown] = useState<Shown<T>>(() => ({ listKey, items, count: FIRST_ROWS }));
  let current = shown;
  if (shown.listKey !== listKey) {
    current = { listKey, items, count: FIRST_ROWS };
    setShown(current);
  } else if (shown.items !== items) {
    // Capped to the new length, so a list that grows again later grows in steps.
    current = { listKey, items, count: Math.max(FIRST_ROWS, Math.min(shown.count, items.length)) };
    setShown(current);
  }
  const complete = current.count >= items.length;
  useEffect(() => {
    if (complete) return;
    return afterNextFrame(() => {
      setShown((s) => (s.items === items ? { ...s, count: s.count + STEP_ROWS } : s));
    });
  }, [items, complete, current.count]);
  return complete ? items : items.slice(0, current.count);
}

/**
 * Scrolls the pane back to its top when another list is shown in it. A
 * reload of the same list leaves it alone: the browser keeps the place as
 * long as the rows above stay drawn.
 */
export function usePaneTopForNewList(paneRef: RefObject<HTMLElement | null>, listKey: string): void {
  const seenRef = useRef(listKey);
  useLayoutEffect(() => {
    if (seenRef.current === listKey) return;
    seenRef.current = listKey;
    if (paneRef.current) paneRef.current.scrollTop = 0;
  }, [paneRef, listKey]);
}

/**
 * `next` with the rows of `previous` put back wherever a record came back
 * unchanged (same id, same data), and `previous` itself when nothing changed:
 * memoised rows then draw again only for the records a reload changed.
 */
export function keepUnchangedRows<T>(previous: readonly T[], next: readonly T[], idOf: (row: T) => number): T[] {
  const before = new Map<number, T>();
  for (const row of previous) before.set(idOf(row), row);
  let allKept = previous.length === next.length;
  const merged = next.map((row, i) => {
    const old = before.get(idOf(row));
    const kept = old !== undefined && sameData(old, row) ? old : row;
    if (kept !== previous[i]) allKept = false;
    return kept;
  });
  return allKept ? (previous as T[]) : merged;
}

/** Deep equality of normalised answers: plain objects, arrays and primitives. */
function sameData(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  if (aKeys.length !== Object.keys(b).length) return false;
  const aRecord = a as Record<string, unknown>;
  const bRecord = b as Record<string, unknown>;
  return aKeys.every((k) => Object.hasOwn(bRecord, k) && sameData(aRecord[k], bRecord[k]));
}
