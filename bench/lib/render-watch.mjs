// Waiting for a list drawn behind a watched answer: the parts' render watch
// (`window.__bench.render`, with its MutationObserver and `out.timeline`)
// is done when no row has been added for a second and the last addition has
// been painted. Answers the watch's `out`.
import { execute, waitFor } from '../../e2e/lib/webdriver.mjs';

export function renderSettled(s) {
  return waitFor(
    () =>
      execute(
        s,
        `const r = window.__bench.render;
         const out = r.out;
         if (!out.timeline || out.timeline.length === 0) return null;
         if (performance.now() - out.lastGrowth < 1000) return null;
         const rows = document.querySelectorAll(r.css).length;
         if (out.timeline[out.timeline.length - 1].rows !== rows) return null;
         r.observer.disconnect();
         return out;`,
      ),
    30000,
    200,
  );
}
