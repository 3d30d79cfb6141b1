// The address book in the real window: from pressing "货主" (after "司机") to
// the shippers' list drawn, with 1,000 shippers given to the account. Run by
// bench/parts/contacts.sh inside e2e/run.sh; writes a Markdown section to
// $OUT_MD and ends with exit code 1 when a goal is not met.
//
// The page talks to the run's backend throughout. The bridge is wrapped to
// note when the list answers arrive, and to hold back the shippers' answer of
// a fresh view's arrival until "司机" has been pressed: that answer then comes
// too late to be kept, so the next press of "货主" finds nothing cached.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, backendCommand, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable, span } from '../lib/report.mjs';
import { PRESS_PROBE } from '../lib/press-probe.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const GIVEN = 1000;
const RUNS = 5;
const GOAL_MS = 300;
// Rows a list draws at once; it grows behind them.
const FIRST_ROWS = 24;
const VIEW = '.contacts-view';
const ROWS = '.contacts-view .contact-row';
const KIND_TABS = '.contacts-view .tabs button';

// Installed once in the signed-in page.
//
// A press is armed as window.__bench.press; the capture-phase click listener
// on the window starts its clock when the "货主" button is clicked, before
// the view's own handler runs, and takes the rows then in the page as the old
// list. From then on every batch of DOM changes that changes the number of
// new rows records, two animation frames later, that number and the ms since
// the press. The answer of the pressed query notes its time, its size and
// the new rows already in the page when it came.
//
// With holdArrival set, the next GET /contacts for shippers is answered only
// after release(): the arrival load of a fresh view, which would otherwise
// fill the view's cache for "货主".
const HOOKS = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  const bench = (window.__bench = {press: null, holdArrival: false, held: null, inFlight: 0});

  kr.postMessage = (m) => {
    if (m.cmd !== 'api_call' || m.args.method !== 'GET' || m.args.path !== '/contacts') return post(m);
    const kind = m.args.query && m.args.query.kind;
    bench.inFlight++;
    let sent = post(m);
    sent.then(() => bench.inFlight--, () => bench.inFlight--);
    if (bench.holdArrival && kind === 'owner') {
      bench.holdArrival = false;
      const held = (bench.held = {released: false, answered: false});
      const release = new Promise((resolve) => (held.release = resolve));
      sent = sent.then((answer) => release.then(() => {
        held.answered = true;
        return answer;
      }));
      return sent;
    }
    const p = bench.press;
    if (p && p.t0 !== undefined && p.answerMs === undefined && kind === 'owner') {
      sent.then((answer) => {
        p.answerMs = performance.now() - p.t0;
        p.freshAtAnswer = p.fresh();
        p.items = answer && Array.isArray(answer.items) ? answer.items.length : -1;
      }, () => {
        p.failed = true;
      });
    }
    return sent;
  };
${PRESS_PROBE}
`;

/** Finds a button matching `css` whose text starts with `prefix` (a WebDriver element id). */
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

/** Waits until `label` is the pressed kind, no list call is out and the list shows rows or its empty text. */
async function kindSettled(s, label) {
  await waitFor(
    () =>
      execute(
        s,
        `const on = document.querySelector(arguments[0] + '.on');
         if (!on || on.textContent.trim() !== arguments[1] || window.__bench.inFlight > 0) return false;
         const view = document.querySelector(arguments[2]);
         if (view.querySelector('.contact-row')) return true;
         const empty = view.querySelector('.split .pane:first-child .empty');
         return empty !== null && empty.textContent !== '加载中…';`,
        [KIND_TABS, label, VIEW],
      ),
    15000,
  );
}

/**
 * A fresh contacts view: the rail goes to "我的" and back to "工作台" (which
 * drops the workbench's page and so the view with its cache), then the tile
 * "通讯录". The old view's element is marked first; the view found afterwards
 * must be another element.
 */
async function freshView(s, holdArrival) {
  await execute(
    s,
    `const v = document.querySelector(arguments[0]);
     if (v) v.dataset.benchOld = '1';
     window.__bench.holdArrival = arguments[1];
     window.__bench.held = null;`,
    [VIEW, holdArrival],
  );
  await openModule(s, '我的');
  await openModule(s, '工作台');
  await click(s, await buttonStarting(s, '.module-grid .module', '通讯录'));
  await waitElement(s, VIEW);
  const reused = await execute(s, `return document.querySelector(arguments[0]).dataset.benchOld === '1';`, [VIEW]);
  if (reused) throw new Error('the contacts view was not built afresh after leaving the workbench');
}

/** Presses "货主" with the clock armed; answers the press's figures once the list has been still for a second. */
async function timedPress(s) {
  const owner = await buttonStarting(s, KIND_TABS, '货主');
  await execute(
    s,
    `window.__bench.press = {button: arguments[0], label: '货主', rows: arguments[1], scope: arguments[2]};`,
    [KIND_TABS, ROWS, VIEW],
  );
  await click(s, owner);
  const out = await waitFor(
    () =>
      execute(
        s,
        `const p = window.__bench.press;
         if (p.failed) return {failed: true};
         if (p.t0 === undefined || p.items === undefined || p.timeline.length === 0) return null;
         if (performance.now() - p.lastChange < 1000 || window.__bench.inFlight > 0) return null;
         const rows = p.fresh();
         if (rows !== p.items || p.timeline[p.timeline.length - 1].rows !== rows) return null;
         p.observer.disconnect();
         window.__bench.press = null;
         return {rowsAtPress: p.rowsAtPress, answerMs: p.answerMs, freshAtAnswer: p.freshAtAnswer,
                 items: p.items, timeline: p.timeline};`,
      ),
    30000,
    200,
  );
  if (out.failed) throw new Error('GET /contacts failed');
  const firstTarget = Math.min(FIRST_ROWS, out.items);
  const first = out.timeline.find((t) => t.rows >= firstTarget);
  const all = out.timeline[out.timeline.length - 1];
  return {
    ...out,
    firstRows: first.rows,
    first: first.ms,
    rows: all.rows,
    all: all.ms,
    steps: out.timeline.length,
  };
}

/**
 * One run in a fresh view: the arrival's shippers held back, "司机" pressed
 * and its list loaded, the held answer let through (it is no longer the
 * latest, so the view drops it), then "货主" with nothing cached; then "司机"
 * again (cached, refreshed) and "货主" once more, now from the cache.
 */
async function timedRun(s) {
  await freshView(s, true);
  await waitFor(() => execute(s, 'return window.__bench.held !== null;'), 15000);
  await click(s, await buttonStarting(s, KIND_TABS, '司机'));
  await kindSettled(s, '司机');
  await execute(s, 'window.__bench.held.release();');
  await waitFor(() => execute(s, 'return window.__bench.held.answered && window.__bench.inFlight === 0;'), 15000);
  const uncached = await timedPress(s);
  // Nothing of the list may be in the page before the answer: else it came from a cache.
  if (uncached.freshAtAnswer !== 0) {
    throw new Error(`${uncached.freshAtAnswer} shipper rows were in the page before the answer came`);
  }

  await click(s, await buttonStarting(s, KIND_TABS, '司机'));
  await kindSettled(s, '司机');
  const cached = await timedPress(s);
  if (!(cached.freshAtAnswer > 0)) throw new Error('the cached press drew no rows before its answer came');
  return { uncached, cached };
}

const account = DEMO.sales;
resetAccount(account.username);
backendCommand('--reset-contacts', account.username);
backendCommand('--give-contacts', account.username, String(GIVEN));

const s = await openApp(privateHome('bench-contacts'));
const uncached = [];
const cached = [];
try {
  await signInWithPin(s, account, '2580');
  await execute(s, HOOKS);
  for (let i = 0; i < RUNS; i++) {
    const run = await timedRun(s);
    uncached.push(run.uncached);
    cached.push(run.cached);
  }
} finally {
  await closeApp(s);
}

const { row, missed } = goalTable();
const shippers = span(uncached.map((r) => r.items));

const md = `### Interface: the shippers' list in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row(`"货主" pressed after "司机", nothing cached: to the first screenful drawn`, uncached.map((r) => r.first), GOAL_MS)}
${row(`… of which the list answer (GET /contacts, ${shippers} shippers) came after`, uncached.map((r) => r.answerMs))}
${row('… and from that answer to the first screenful drawn', uncached.map((r) => r.first - r.answerMs))}
${row(`… to the whole list drawn (${span(uncached.map((r) => r.rows))} rows)`, uncached.map((r) => r.all))}
${row(`"货主" pressed after "司机", the list cached: to the first screenful drawn`, cached.map((r) => r.first), GOAL_MS)}
${row(`… to the whole list drawn, after the refreshing answer (${span(cached.map((r) => r.rows))} rows)`, cached.map((r) => r.all))}

The clock starts when the click on "货主" reaches the page (a capture listener on the window, ahead of the view's own
handler) and stops two animation frames after the first screenful of shipper rows is in the page
(${span(uncached.map((r) => r.firstRows))} rows: the list draws ${FIRST_ROWS} rows at once and grows by 60 rows a
frame), and again after the last rows are. The goal applies to the first screenful; the whole list carries none.

Setup: ${account.name} (${account.username}) with the demo contacts put back (\`--reset-contacts\`) and
${GIVEN.toLocaleString('en')} shippers given (\`--give-contacts\`); the list answer holds ${shippers} shippers. Each
run builds a fresh contacts view: the rail goes to "我的" and back to "工作台", which drops the workbench's page and the
view with its cache of answers (checked: the view's element after the return is a new one), and the tile "通讯录"
opens it again.

Uncached press: a fresh view loads "货主" on arrival, which would fill its cache. The page's bridge holds that one answer
back until "司机" has been pressed and its list has loaded, then lets it through; the view drops it as no longer the
latest, so "货主" has nothing cached. The press then waits for the real backend's answer (checked: no shipper row was in
the page before it came), so the figure includes the round trip to the run's backend over HTTPS and the reading of the
answer, not only drawing.

Cached press: in the same view, "司机" again (cached; its refresh awaited), then "货主", which shows the kept answer at once
(checked: rows were in the page before the new answer came) and asks the backend again; the refreshed answer is a new
list, which the view draws from its first screenful again, so the whole list is counted to the end of that second growth.

Timer resolution in the page: 1 ms. Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`contacts bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
