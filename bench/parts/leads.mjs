// The leads list in the real window: from the list answer to the painted
// rows, and the cost of one tick of the reclaim countdowns. Run by
// bench/parts/leads.sh inside e2e/run.sh; writes a Markdown section to
// $OUT_MD and ends with exit code 1 when a goal is not met.
//
// The account is given 1,000 `a` leads with pool countdowns on the run's
// backend; the page talks to that backend throughout. The only stand-in is a
// wrapper round the bridge that notes when the answer of GET /leads arrives.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, backendCommand, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, waitFor } from '../../e2e/lib/webdriver.mjs';
import { renderSettled } from '../lib/render-watch.mjs';
import { goalTable, span } from '../lib/report.mjs';
import { summaryRow } from '../lib/rows.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const GIVEN = 1000;
const RUNS = 5;
const TICKS = 20;
const GOAL_PAINT_MS = 250;
const GOAL_TICK_MS = 16;
const ROWS = '.leads-view .lead-row';

// Installed once in the signed-in page.
//
// The bridge wrapper lets the real backend answer. When a render is armed
// (window.__bench.armed) for the scope a GET /leads asks for, the moment the
// answer's promise resolves starts its clock; from then on every batch of DOM
// changes that adds rows records, two animation frames later, the rows in the
// page and the ms since the answer. With `allBooked` the answer's leads all
// read as "约定发货", so the list's default result filter shows every one.
//
// One-second intervals (the countdown clock) are timed from the callback to
// the end of a task after React has committed the tick, with a layout read
// there so that style and layout are part of the figure. React schedules its
// render in a task of its own: the timing task posts itself again until the
// tick has changed the DOM (at most a few times).
const HOOKS = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  const bench = (window.__bench = {armed: null, render: null, ticks: [], tick: null});
  const rowCount = (css) => document.querySelectorAll(css).length;

  const startRender = (run, answer) => {
    const t0 = performance.now();
    const out = run.out;
    out.leads = Array.isArray(answer && answer.items) ? answer.items.length : -1;
    out.rowsAtAnswer = rowCount(run.css);
    out.timeline = [];
    out.lastGrowth = t0;
    let drawn = out.rowsAtAnswer;
    run.observer = new MutationObserver(() => {
      const rows = rowCount(run.css);
      if (rows <= drawn) return;
      drawn = rows;
      out.lastGrowth = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        out.timeline.push({rows, ms: performance.now() - t0});
      }));
    });
    run.observer.observe(document.body, {childList: true, subtree: true});
  };

  kr.postMessage = (m) => {
    const sent = post(m);
    const run = bench.armed;
    if (!run || m.cmd !== 'api_call' || m.args.method !== 'GET' || m.args.path !== '/leads') return sent;
    if (!m.args.query || m.args.query.scope !== run.scope) return sent;
    bench.armed = null;
    return sent.then((answer) => {
      if (run.allBooked && answer && Array.isArray(answer.items)) {
        for (const item of answer.items) item.result = 'booked';
      }
      startRender(run, answer);
      return answer;
    });
  };

  const every = window.setInterval.bind(window);
  window.setInterval = (fn, ms, ...rest) => {
    if (ms !== 1000) return every(fn, ms, ...rest);
    return every(() => {
      const tick = bench.tick;
      if (!tick) return fn();
      tick.changed = false;
      tick.boxes = new Set();
      const t0 = performance.now();
      fn();
      let hops = 0;
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        if (!tick.changed && hops < 5) {
          hops++;
          ch.port2.postMessage(0);
          return;
        }
        document.body.getBoundingClientRect();
        bench.ticks.push({ms: performance.now() - t0, hops, changed: tick.changed, boxes: tick.boxes.size});
      };
      ch.port2.postMessage(0);
    }, ms, ...rest);
  };
`;

/** Finds a button inside `css` whose text starts with `prefix` (a WebDriver element id). */
async function buttonStarting(s, css, prefix) {
  return waitFor(async () => {
    const el = await execute(
      s,
      `return [...document.querySelectorAll(arguments[0])]
         .find((b) => b.textContent.trim().startsWith(arguments[1])) || null;`,
      [css, prefix],
    );
    return el ? el[ELEMENT] : null;
  }, 15000);
}

/** Waits until the leads list shows rows or its empty text, not the loading text. */
async function listSettled(s) {
  await waitFor(
    () =>
      execute(
        s,
        `const view = document.querySelector('.leads-view');
         if (!view) return false;
         if (view.querySelector('.lead-row')) return true;
         const empty = view.querySelector('.split .pane .empty');
         return empty !== null && empty.textContent !== '加载中…';`,
      ),
    15000,
  );
}

/**
 * One render of the followed leads from an uncached answer: a fresh leads
 * view (the rail goes to "我的" and back, which unmounts it and its cache of
 * answers), over to the shipper leads (channel a, its open leads loaded
 * first), then "已反馈", with the clock armed for that answer.
 */
async function timedRender(s, allBooked) {
  await openModule(s, '我的');
  await openModule(s, '货主线索');
  await click(s, await waitElement(s, '.leads-view .subnav button', '货主线索'));
  await waitElement(s, '.leads-view .tabs button.on', 'A线索');
  await listSettled(s);
  const followed = await buttonStarting(s, '.leads-view .split .tabs button', '已反馈');
  await execute(
    s,
    `window.__bench.armed = window.__bench.render =
       {scope: 'followed', css: arguments[0], allBooked: arguments[1], out: {}};`,
    [ROWS, allBooked],
  );
  await click(s, followed);
  const out = await renderSettled(s);
  // Rows already in the page would mean a list drawn before the answer (a cached one).
  if (out.rowsAtAnswer !== 0) throw new Error(`${out.rowsAtAnswer} rows were in the page when the answer came`);
  const first = out.timeline[0];
  const all = out.timeline[out.timeline.length - 1];
  return {
    leads: out.leads,
    rowsAtAnswer: out.rowsAtAnswer,
    firstRows: first.rows,
    first: first.ms,
    rows: all.rows,
    all: all.ms,
  };
}

/** TICKS clock ticks on the list as the last render left it: complete, at the top. */
async function timedTicks(s) {
  await execute(
    s,
    `const b = window.__bench;
     b.ticks = [];
     b.outside = 0;
     b.outsideSample = [];
     const tick = (b.tick = {changed: false, boxes: new Set()});
     const list = document.querySelector(arguments[0]).parentElement;
     b.tickObserver = new MutationObserver((records) => {
       for (const m of records) {
         const el = m.target.nodeType === Node.ELEMENT_NODE ? m.target : m.target.parentElement;
         const box = el && el.closest('.reclaim-countdown');
         if (box) {
           tick.changed = true;
           tick.boxes.add(box);
         } else if (b.ticks.length > 0) {
           tick.changed = true;
           b.outside++;
           if (b.outsideSample.length < 5) b.outsideSample.push(m.type + ' ' + (el ? el.className : '?'));
         }
       }
     });
     b.tickObserver.observe(list, {subtree: true, childList: true, characterData: true, attributes: true});`,
    [ROWS],
  );
  // The first tick is not counted: it may begin before the observers were in place.
  const ticked = async () => (await execute(s, 'return window.__bench.ticks.length')) > TICKS;
  await waitFor(ticked, (TICKS + 15) * 1000, 500).catch(() => {
    throw new Error('the countdown clock did not tick through the bench hooks (its interval started before them?)');
  });
  return execute(
    s,
    `const b = window.__bench;
     b.tickObserver.disconnect();
     b.tick = null;
     // In view: inside the list's scrolling pane as it is drawn on screen.
     const rows = [...document.querySelectorAll(arguments[1])];
     const pane = rows[0].closest('.pane');
     const view = pane ? pane.getBoundingClientRect() : {top: 0, bottom: window.innerHeight};
     const boxes = [...document.querySelectorAll(arguments[1] + ' .reclaim-countdown')];
     const inView = boxes.filter((e) => {
       const r = e.getBoundingClientRect();
       return r.bottom > view.top && r.top < view.bottom;
     }).length;
     return {ticks: b.ticks.slice(1, arguments[0] + 1), outside: b.outside, outsideSample: b.outsideSample,
             boxesInPage: boxes.length, boxesInView: inView, rows: rows.length};`,
    [TICKS, ROWS],
  );
}

const account = DEMO.solo;
resetAccount(account.username);
backendCommand('--reset-leads', account.username);
backendCommand('--give-leads', account.username, String(GIVEN));

const s = await openApp(privateHome('bench-leads'));
let real = [];
let booked = [];
let ticks;
try {
  await signInWithPin(s, account, '2580');
  await execute(s, HOOKS);
  // Away from the leads page, so that its clock stops and restarts under the hooks.
  await openModule(s, '我的');
  for (let i = 0; i < RUNS; i++) real.push(await timedRender(s, false));
  for (let i = 0; i < RUNS; i++) booked.push(await timedRender(s, true));
  // The list of the last run: every row drawn, scrolled to the top.
  ticks = await timedTicks(s);
} finally {
  await closeApp(s);
}

const { row, missed } = goalTable();
const tickMs = ticks.ticks.map((t) => t.ms);
const unchanged = ticks.ticks.filter((t) => !t.changed).length;
const mutationsMet = ticks.outside === 0;
if (!mutationsMet) missed.push('row mutations outside the countdown boxes');
const realLeads = span(real.map((r) => r.leads));
const realRows = span(real.map((r) => r.rows));
const bookedRows = span(booked.map((r) => r.rows));

const redrawn = ticks.ticks.map((t) => t.boxes);
const md = `### Interface: the followed leads in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row(`answer of ${realLeads} leads as the backend gives it, to the first screenful painted`, real.map((r) => r.first), GOAL_PAINT_MS)}
${row(`… to the whole list painted (${realRows} rows: the default filter "约定发货")`, real.map((r) => r.all))}
${row(`the same answer with every lead read as "约定发货", to the first screenful painted`, booked.map((r) => r.first), GOAL_PAINT_MS)}
${row(`… to all ${bookedRows} rows painted`, booked.map((r) => r.all))}
${row(`one tick of the countdowns, render + style + layout, list of ${ticks.rows} rows (${TICKS} ticks)`, tickMs, GOAL_TICK_MS)}

The list is painted when its first screenful is: the goal applies there. The whole list grows behind it, one step of
60 rows a frame, while the page already answers; those figures carry no goal.

Row mutations outside the countdown boxes during the ${TICKS} ticks: ${ticks.outside} (goal 0: ${mutationsMet ? 'met' : 'NOT met'})${
  ticks.outsideSample.length ? `; first seen: ${ticks.outsideSample.join('; ')}` : ''
}. Countdown boxes redrawn per tick: ${span(redrawn)} (${ticks.boxesInView} in view in the list pane,
${ticks.boxesInPage} in the page); ticks that changed nothing in the list: ${unchanged}.

Setup: ${account.name} (${account.username}) given ${GIVEN} \`a\` leads with pool countdowns (\`--give-leads\`) on top of
the demo seed. They have feedback, so they are listed under "已反馈", whose result filter starts at "约定发货" (a third of
them): the answer as the backend gives it draws ${realRows} rows. For the second pair of figures the page reads every lead
of the same real answer as "约定发货", so the list draws all of them.

Each render run builds a fresh leads view (the rail goes to "我的" and back, which drops the view and its cache of
answers), goes to "货主线索" (channel a; its "待跟进" list loads first) and presses "已反馈", whose answer is therefore
never a cached one. The clock starts when the promise of the real backend's GET /leads answer resolves in the page and
stops two animation frames after the first rows (the first screenful: ${span(real.map((r) => r.firstRows))} rows) and
after the last rows are in the page; the list draws 24 rows at once and grows by 60 rows a frame, so the whole list
takes at least one frame per 60 rows. A tick runs from the one-second clock's interval callback to the end of a task
after React committed it (React renders in a task of its own, which may come after the first task the timer posts; the
timer posts again until the tick has changed the page), where a layout read (document.body.getBoundingClientRect())
makes style and layout part of the figure. Countdowns out of view do not tick. Timer resolution in the page: 1 ms.
Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
summaryRow(`row mutations outside the countdown boxes during the ${TICKS} ticks`, `${ticks.outside}`, '0', mutationsMet);
if (missed.length) {
  console.error(`leads bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
