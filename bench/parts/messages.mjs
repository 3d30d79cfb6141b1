// The message center in the real window: from pressing a tab ("通知" ↔ "通话")
// to its list drawn, with 80 notifications and 200 call logs. Run by
// bench/parts/messages.sh inside e2e/run.sh; writes a Markdown section to
// $OUT_MD and ends with exit code 1 when a goal is not met.
//
// The page talks to the run's backend throughout. The demo seed gives an
// account 150 calls and no switch gives more, so the answer of GET
// /calls/logs (the real one, asked of the backend as usual) is handed to the
// page with its rows replaced by 200 copies of one of its real rows, each
// with an id of its own. The bridge wrapper also notes when the list answers
// arrive.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, backendCommand, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable, span } from '../lib/report.mjs';
import { PRESS_PROBE } from '../lib/press-probe.mjs';

const CALLS = 200;
const RUNS = 5;
const GOAL_MS = 200;
// Rows a list draws at once; it grows behind them.
const FIRST_ROWS = 24;
const VIEW = '.messages-view';
const ROWS = '.messages-view .message-list > .message-row';
const TABS = '.messages-view .messages-head .tabs button';
// The answer each tab's list comes from.
const LIST_PATHS = { 通知: '/notifications', 通话: '/calls/logs' };

// Installed once in the signed-in page.
//
// GET /calls/logs goes to the backend; its answer reaches the page with
// window.__bench.calls rows built from its first row that names an order (else
// its first row). The real answer's size and the row copied are kept in
// window.__bench.realCalls and .callRow.
//
// A press is armed as window.__bench.press; the capture-phase click listener
// on the window starts its clock when the tab button is clicked, before the
// view's own handler runs, and takes the rows then in the page as the old
// list. From then on every batch of DOM changes that changes the number of
// new rows records, two animation frames later, that number and the ms since
// the press. The answer of the pressed tab's list notes its time, its size and
// the new rows already in the page when it came.
const HOOKS = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  const bench = (window.__bench = {press: null, inFlight: 0, calls: ${CALLS}, realCalls: -1, callRow: null});
  const watched = ['/notifications', '/notices', '/calls/logs', '/calls/work-phone'];

  const standIn = (answer) => {
    const real = answer && Array.isArray(answer.items) ? answer.items : [];
    bench.realCalls = real.length;
    const model = real.find((c) => c.orderNo) || real[0];
    if (!model) return answer;
    bench.callRow = model;
    const items = Array.from({length: bench.calls}, (_, i) => ({...model, id: 900000 + i}));
    return {...answer, items};
  };

  kr.postMessage = (m) => {
    if (m.cmd !== 'api_call' || m.args.method !== 'GET' || !watched.includes(m.args.path)) return post(m);
    bench.inFlight++;
    let sent = post(m);
    sent.then(() => bench.inFlight--, () => bench.inFlight--);
    if (m.args.path === '/calls/logs') sent = sent.then(standIn);
    const p = bench.press;
    if (p && p.t0 !== undefined && p.answerMs === undefined && m.args.path === p.path) {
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

/** Waits until no list call is out and the rows have not changed for a second. */
async function listStill(s) {
  let last = -1;
  let since = Date.now();
  await waitFor(async () => {
    const now = await execute(
      s,
      `return window.__bench.inFlight === 0 ? document.querySelectorAll(arguments[0]).length : -1;`,
      [ROWS],
    );
    if (now !== last) {
      last = now;
      since = Date.now();
      return false;
    }
    return now > 0 && Date.now() - since >= 1000;
  }, 15000);
}

/**
 * A fresh message center: the rail goes to "我的" and back to "消息", which
 * drops the view with the lists it kept. The old view's element is marked
 * first; the view found afterwards must be another element. It opens on
 * "通知".
 */
async function freshView(s) {
  await execute(s, `const v = document.querySelector(arguments[0]); if (v) v.dataset.benchOld = '1';`, [VIEW]);
  await openModule(s, '我的');
  await openModule(s, '消息');
  await waitElement(s, VIEW);
  const reused = await execute(s, `return document.querySelector(arguments[0]).dataset.benchOld === '1';`, [VIEW]);
  if (reused) throw new Error('the message center was not built afresh after leaving it');
  await waitElement(s, `${TABS}.on`, '通知');
  await listStill(s);
}

/** Presses the tab `label` with the clock armed; answers its figures once its list has been still for a second. */
async function timedPress(s, label) {
  const tab = await waitElement(s, TABS, label);
  await execute(
    s,
    `window.__bench.press = {button: arguments[0], label: arguments[1], path: arguments[2], rows: arguments[3],
                             scope: arguments[4]};`,
    [TABS, label, LIST_PATHS[label], ROWS, VIEW],
  );
  await click(s, tab);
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
  if (out.failed) throw new Error(`GET ${LIST_PATHS[label]} failed`);
  const firstTarget = Math.min(FIRST_ROWS, out.items);
  const first = out.timeline.find((t) => t.rows >= firstTarget);
  const all = out.timeline[out.timeline.length - 1];
  return { ...out, firstRows: first.rows, first: first.ms, rows: all.rows, all: all.ms };
}

/**
 * One run in a fresh view, on "通知" with its list drawn: "通话" for the
 * first time (nothing loaded yet), back to "通知" (its list kept), and
 * "通话" again (its list kept). A kept list shows at once and is asked for
 * again.
 */
async function timedRun(s) {
  await freshView(s);
  const callsFirst = await timedPress(s, '通话');
  if (callsFirst.freshAtAnswer !== 0) {
    throw new Error(`${callsFirst.freshAtAnswer} call rows were in the page before the first answer came`);
  }
  const inboxKept = await timedPress(s, '通知');
  const callsKept = await timedPress(s, '通话');
  for (const [name, r] of [
    ['通知', inboxKept],
    ['通话', callsKept],
  ]) {
    if (!(r.freshAtAnswer > 0)) throw new Error(`"${name}" drew no kept rows before its answer came`);
  }
  return { callsFirst, inboxKept, callsKept };
}

const account = DEMO.sales;
resetAccount(account.username);
backendCommand('--reset-messages', account.username);

const s = await openApp(privateHome('bench-messages'));
const runs = [];
let standIn;
try {
  await signInWithPin(s, account, '2580');
  await execute(s, HOOKS);
  for (let i = 0; i < RUNS; i++) runs.push(await timedRun(s));
  standIn = await execute(s, 'return {real: window.__bench.realCalls, row: window.__bench.callRow};');
} finally {
  await closeApp(s);
}

const { row, missed } = goalTable();
const pick = (key) => runs.map((r) => r[key]);
const first = pick('callsFirst');
const inbox = pick('inboxKept');
const kept = pick('callsKept');
const model = standIn.row || {};

const md = `### Interface: switching tabs in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row(`"通知" → "通话", the calls not loaded yet: to the first screenful drawn`, first.map((r) => r.first), GOAL_MS)}
${row('… of which the call logs answer came after', first.map((r) => r.answerMs))}
${row(`… to the whole list drawn (${span(first.map((r) => r.rows))} rows)`, first.map((r) => r.all))}
${row(`"通话" → "通知", the notifications kept: to the first screenful drawn`, inbox.map((r) => r.first), GOAL_MS)}
${row(`… to the whole list drawn, after the refreshing answer (${span(inbox.map((r) => r.rows))} rows)`, inbox.map((r) => r.all))}
${row(`"通知" → "通话", the calls kept: to the first screenful drawn`, kept.map((r) => r.first), GOAL_MS)}
${row(`… to the whole list drawn, after the refreshing answer (${span(kept.map((r) => r.rows))} rows)`, kept.map((r) => r.all))}

The clock starts when the click on the tab reaches the page (a capture listener on the window, ahead of the view's own
handler) and stops two animation frames after the first screenful of the tab's rows is in the page
(${span([...first, ...inbox, ...kept].map((r) => r.firstRows))} rows: lists draw ${FIRST_ROWS} rows at once and grow
by 60 rows a frame), and again after the last rows are. The goal applies to the first screenful; the whole list
carries none.

Setup: ${account.name} (${account.username}) with the demo messages put back (\`--reset-messages\`): the
notifications answer (GET /notifications, limit 80) holds ${span(inbox.map((r) => r.items))} notifications. The seed
gives ${standIn.real} calls and no switch gives more, so the page's bridge hands the real GET /calls/logs answer over
with its rows replaced by ${CALLS} copies of one of its real rows (a ${model.party === 'driver' ? '司机' : '货主'} call${
  model.orderNo ? ' with an order' : ''
}), each with an id of its own: the backend's round trip is the real one, for ${standIn.real} rows; the page reads
and draws ${CALLS}.

Each run builds a fresh message center (the rail goes to "我的" and back to "消息", which drops the view and the lists it
kept; checked: the view's element after the return is a new one) and waits on "通知" until its list is drawn. Then
"通话" for the first time: its list is empty until the call logs answer comes (checked: no call row was in the page
before it), so that figure includes the round trip to the run's backend over HTTPS. Then "通知" and "通话" again: each
shows the list it kept at once (checked: its rows were in the page before the new answer came) and asks the backend
again; the refreshed answer is a new list, which the view draws from its first screenful again, so the whole list is
counted to the end of that second growth.

Timer resolution in the page: 1 ms. Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`messages bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
