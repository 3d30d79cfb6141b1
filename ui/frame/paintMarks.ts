// Start-up marks: a User Timing entry once a screen has reached the window.
// The start-up benchmarks read them with performance.getEntriesByName; they
// cost nothing otherwise.
import { useEffect } from 'react';

export const LOGIN_PAINTED = 'kr:login-painted';
export const SHELL_PAINTED = 'kr:shell-painted';
export const SHELL_READY = 'kr:shell-ready';

/**
 * Marks `name` when `when` becomes true: two animation frames later, so the
 * frame showing the new screen has been painted.
 */
export function usePaintedMark(name: string, when = true): void {
  useEffect(() => {
    if (!when || typeof requestAnimationFrame !== 'function') return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => performance.mark(name));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [name, when]);
}
