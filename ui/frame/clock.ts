// The interface's one-second clock.
//
// Countdowns (order deadlines, the claim wait) tick once a second. Every
// component that shows one subscribes here, and all of them share a single
// interval: it starts with the first subscriber and stops with the last, so
// an idle screen keeps no timer. Only the small components that draw a
// countdown call useClock, so a tick re-renders those and not whole lists.
//
// A tick renders its subscribers at once, inside the timer's own task: the
// second's whole cost is paid in one piece, and what a countdown shows is
// drawn in the frame that follows the tick rather than a task or two later.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';

/** The current time in ms: the one place tests fake (vi.setSystemTime). */
export function nowMs(): number {
  return Date.now();
}

type Listener = (now: number) => void;

const listeners = new Set<Listener>();
let timer: ReturnType<typeof setInterval> | undefined;

function tick(): void {
  const now = nowMs();
  flushSync(() => {
    for (const listener of listeners) listener(now);
  });
}

function subscribe(listener: Listener): () => void {
  listeners.add(listener);
  if (timer === undefined) timer = setInterval(tick, 1000);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

/**
 * The current time in ms, re-rendering the caller once a second. A render
 * for another reason (a claim just answered, say) reads the time afresh: the
 * last tick's time could be almost a second old and make a fresh 30-minute
 * wait read as 31 minutes.
 */
export function useClock(active = true): number {
  const [, setNow] = useState(nowMs);
  useEffect(() => (active ? subscribe(setNow) : undefined), [active]);
  return nowMs();
}

/**
 * Like useClock, but a tick re-renders the caller only when `shownAt(now)`
 * (what the caller draws from the time: a label, a decision) differs from
 * the last value: a label that changes once a minute costs nothing on the
 * other 59 ticks. The value is compared with Object.is, so it should be a
 * string, number or boolean.
 */
export function useClockWhen(shownAt: (now: number) => unknown, active = true): number {
  const [, setShown] = useState<unknown>(() => shownAt(nowMs()));
  const readRef = useRef(shownAt);
  useLayoutEffect(() => {
    readRef.current = shownAt;
  });
  useEffect(() => {
    if (!active) return undefined;
    // The value as of now: the render may have been a while before the subscription.
    setShown(readRef.current(nowMs()));
    return subscribe((now) => setShown(readRef.current(now)));
  }, [active]);
  return nowMs();
}

/**
 * Whether the element is in or near the visible part of the window; true
 * where the page cannot tell (no IntersectionObserver). A countdown far down
 * a list of hundreds need not tick until it is scrolled near.
 */
export function useOnScreen(ref: RefObject<Element | null>): boolean {
  const [onScreen, setOnScreen] = useState(true);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof IntersectionObserver !== 'function') return;
    const observer = new IntersectionObserver(
      (entries) => {
        const last = entries[entries.length - 1];
        if (last) setOnScreen(last.isIntersecting);
      },
      { rootMargin: '200px 0px' },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return onScreen;
}
