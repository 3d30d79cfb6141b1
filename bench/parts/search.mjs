// The quick search in the real window: from Enter on a number to the results
// of every area drawn — the orders of every tab, the leads of every channel
// and the address book's owners and drivers — for a shipper that 李娜's
// demo leads, book and orders all know. Run by bench/parts/search.sh inside
// e2e/run.sh; writes a Markdown section to $OUT_MD and ends with exit code 1
// when the goal is not met.
//
// The page talks to the run's backend throughout. The bridge is wrapped to
// note when each list call goes out and when it is answered.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, resetAccount, signInWithPin, waitElement, waitGone } from '../../e2e/lib/frame.mjs';
import { resetSearchAreas, SEARCH_DIALOG, sharedShipper } from '../../e2e/lib/search.mjs';
import { execute, KEY, pressKeys, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable, span } from '../lib/report.mjs';

const RUNS = 7;
const GOAL_MS = 300;
const CTRL = '\uE009';
const LISTS = ['/orders', '/leads', '/contacts'];

// Installed once in the signed-in page.
//
// A capture-phase keydown listener on the window starts the clock when Enter
// reaches the search field, before the dialog's own handler. From then on
// each list call notes when it went out and when it was answered, and every
// batch of DOM changes in the dialog records, two animation frames later,
// the rows drawn, whether the dialog still says "查找中…", and the ms since
// Enter. `inFlight` counts the list calls still out, also those of the
// dialog's opening (the channel list).
const HOOKS = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  const bench = (window.__bench = {run: null, inFlight: 0});
  const lists = ${JSON.stringify(LISTS)};

  kr.postMessage = (m) => {
    if (m.cmd !== 'api_call' || m.args.method !== 'GET' || !lists.includes(m.args.path)) return post(m);
    const r = bench.run;
    const call = r && r.t0 !== undefined ? {path: m.args.path, sent: performance.now() - r.t0} : null;
    if (call) r.calls.push(call);
    bench.inFlight++;
    const sent = post(m);
    sent.then(() => bench.inFlight--, () => bench.inFlight--);
    if (call) sent.then(() => (call.answered = performance.now() - r.t0), () => (call.failed = true));
    return sent;
  };

  window.addEventListener('keydown', (e) => {
    const r = bench.run;
    if (!r || r.t0 !== undefined || e.key !== 'Enter') return;
    const dialog = document.querySelector(${JSON.stringify(SEARCH_DIALOG)});
    if (!dialog || !dialog.contains(e.target)) return;
    r.t0 = performance.now();
    r.calls = [];
    r.rowsAtEnter = dialog.querySelectorAll('[role=option]').length;
    r.timeline = [];
    r.lastChange = r.t0;
    const look = () => ({
      rows: dialog.querySelectorAll('[role=option]').length,
      groups: [...dialog.querySelectorAll('[role=group]')].length,
      running: dialog.querySelector('[role=status]').textContent === '查找中…',
    });
    let shown = '';
    r.observer = new MutationObserver(() => {
      const now = look();
      const key = JSON.stringify(now);
      if (key === shown) return;
      shown = key;
      r.lastChange = performance.now();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        r.timeline.push({...now, ms: performance.now() - r.t0});
      }));
    });
    r.observer.observe(dialog, {childList: true, subtree: true, characterData: true});
  }, true);
`;

/** One search: Ctrl+K, the channel list in, the number typed and Enter at once; the figures once all is drawn. */
async function timedSearch(s, number) {
  await execute(s, 'window.__bench.run = {};');
  await pressKeys(s, [CTRL, 'k']);
  await waitElement(s, SEARCH_DIALOG);
  // The dialog asks for the channel list as it opens; a person types for longer than that takes.
  await waitFor(() => execute(s, 'return window.__bench.inFlight === 0;'), 15000);
  // Typed and Enter in one go, well inside the pause after which the search runs by itself.
  await pressKeys(s, number, KEY.ENTER);
  const out = await waitFor(
    () =>
      execute(
        s,
        `const r = window.__bench.run;
         if (r.t0 === undefined || r.timeline.length === 0 || window.__bench.inFlight > 0) return null;
         if (r.calls.some((c) => c.failed)) return {failed: true};
         const last = r.timeline[r.timeline.length - 1];
         if (last.running || performance.now() - r.lastChange < 500) return null;
         r.observer.disconnect();
         window.__bench.run = null;
         return {rowsAtEnter: r.rowsAtEnter, calls: r.calls, timeline: r.timeline};`,
      ),
    30000,
    100,
  );
  if (out.failed) throw new Error('a list call of the search failed');
  await pressKeys(s, KEY.ESCAPE);
  await waitGone(s, SEARCH_DIALOG);
  if (out.rowsAtEnter !== 0) throw new Error(`${out.rowsAtEnter} rows were drawn before Enter: the pause ran the search`);
  const settled = out.timeline.find((t) => !t.running);
  const byArea = (path) => out.calls.filter((c) => c.path === path).length;
  return {
    drawn: settled.ms,
    rows: settled.rows,
    groups: settled.groups,
    firstRow: out.timeline.find((t) => t.rows > 0)?.ms ?? settled.ms,
    lastSent: Math.max(...out.calls.map((c) => c.sent)),
    lastAnswer: Math.max(...out.calls.map((c) => c.answered)),
    calls: out.calls.length,
    orders: byArea('/orders'),
    leads: byArea('/leads'),
    contacts: byArea('/contacts'),
  };
}

const account = DEMO.sales;
resetAccount(account.username);
resetSearchAreas(account.username);

const s = await openApp(privateHome('bench-search'));
const runs = [];
let shipper;
try {
  await signInWithPin(s, account, '1357');
  shipper = await sharedShipper(s);
  await execute(s, HOOKS);
  // One search first, untimed: the first use of the dialog's code.
  await timedSearch(s, shipper.phone);
  for (let i = 0; i < RUNS; i++) runs.push(await timedSearch(s, shipper.phone));
} finally {
  await closeApp(s);
}

for (const r of runs) {
  if (r.groups !== 3) throw new Error(`the search drew ${r.groups} groups, not 订单, 线索 and 通讯录`);
}

const { row, missed } = goalTable('quick search: ');
const md = `### Interface: the quick search in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row('Enter on a number to the results of every area drawn', runs.map((r) => r.drawn), GOAL_MS)}
${row('… of which the last list answer came after', runs.map((r) => r.lastAnswer))}
${row('… and from that answer to the results drawn', runs.map((r) => r.drawn - r.lastAnswer))}
${row('Enter to the first row drawn', runs.map((r) => r.firstRow))}
${row(`Enter to the last of the ${span(runs.map((r) => r.calls))} list calls sent`, runs.map((r) => r.lastSent))}

The search asks each area's own list: GET /orders for each of ${span(runs.map((r) => r.orders))} tabs, GET /leads for
each of ${account.name}'s ${span(runs.map((r) => r.leads))} lead channels (the live feed has no leads) and GET /contacts
for owners and drivers. All go out together: the last is sent within the figure above after Enter (the channel list
was asked when the dialog opened). The results drawn: ${span(runs.map((r) => r.rows))} rows in the three groups 订单,
线索 and 通讯录.

The clock starts when Enter reaches the page (a capture listener on the window, ahead of the dialog's own handler)
and stops two animation frames after the dialog no longer says "查找中…", with every list answered and drawn. Each
run opens the dialog with Ctrl+K, waits for the channel list the dialog asks for as it opens, types the number and
presses Enter in one series of key presses, well inside the pause after which the search would run by itself
(checked: no row was in the dialog at Enter), and closes the dialog with Escape. One untimed search comes first.

Setup: ${account.name} (${account.username}) with her demo orders, leads and address book put back
(\`--reset-orders\`, \`--reset-leads\`, \`--reset-contacts\`); the number is a shipper of one of her orders who is
also one of her leads and in her book. Every call goes to the run's backend over HTTPS through the host, so the
figures include the round trips and the reading of the answers, not only drawing.

Timer resolution in the page: 1 ms. Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`search bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
