// The interface's one-second clock.
//
// Countdowns (order deadlines, the claim wait) tick once a second. Every
// component that shows one subscribes here, and all of them share a single
// interval: it starts with the first subscriber and stops with the last, so
// an idle screen keeps no timer. Only the small components that draw a
// countdown call useClock, so a tick re-renders those and not whole lists.

import { useEffect, useState, type RefObject } from 'react';

/** The current time in ms: the one place tests fake (vi.setSystemTime). */
export function nowMs(): number {
  return Date.now();
}

type Listener = (now: number) => void;

const listeners = new Set<Listener>();
let timer: ReturnType<typeof setInterval> | undefined;

function tick(): void {
  const now = nowMs();
  for (const listener of listeners) listener(now);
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
