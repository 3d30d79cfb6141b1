// The press probe of the real-window benchmark parts, run in the page after
// their own hooks (it reads their `bench` object): when the button of
// `bench.press` (selector `button`, text `label`) is clicked, it notes the
// moment, and each time the count of new rows (`rows` inside `scope`)
// changes it records, two animation frames later, the rows and the
// milliseconds since the click in `press.timeline`.
export const PRESS_PROBE = `
  window.addEventListener('click', (e) => {
    const p = bench.press;
    if (!p || p.t0 !== undefined) return;
    const button = e.target instanceof Element ? e.target.closest(p.button) : null;
    if (!button || button.textContent.trim() !== p.label) return;
    p.t0 = performance.now();
    const old = new Set(document.querySelectorAll(p.rows));
    p.rowsAtPress = old.size;
    p.fresh = () => {
      let n = 0;
      for (const r of document.querySelectorAll(p.rows)) if (!old.has(r)) n++;
      return n;
    };
    p.timeline = [];
    p.lastChange = p.t0;
    let shown = 0;
    p.observer = new MutationObserver(() => {
      const rows = p.fresh();
      if (rows === shown) return;
      shown = rows;
      p.lastChange = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        p.timeline.push({rows, ms: performance.now() - p.t0});
      }));
    });
    p.observer.observe(document.querySelector(p.scope), {childList: true, subtree: true});
  }, true);
`;
