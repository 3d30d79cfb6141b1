// The workbench in the real window: the lane pages from their answer to the
// first screenful of rows, and the rail's "工作台" to the home page fully
// drawn. Run by bench/parts/workbench.sh inside e2e/run.sh; writes a Markdown
// section to $OUT_MD and ends with exit code 1 when a goal is not met.
//
// The harness starts no backend for this part: a lane lists 1,000 to-dos
// only when the backend is started with --todo-list-limit 1000, so the part
// starts its own on the run's database and address and stops it at the end.
// The manager is given 1,000 lead to-dos and 200 approvals; the page talks
// to that backend throughout. The only stand-in is a wrapper round the
// bridge that notes when the answers arrive.
import { spawn } from 'node:child_process';
import { openSync, readFileSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';

import { appBinary, closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, backendCommand, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, executeAsync, waitFor } from '../../e2e/lib/webdriver.mjs';
import { renderSettled } from '../lib/render-watch.mjs';
import { goalTable, span } from '../lib/report.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// The dev build's backend address is https://localhost:18443/api/v1.
const BACKEND_PORT = 18443;
const TODOS = 1000;
const APPROVALS = 200;
const RUNS = 10;
const GOAL_LANE_MS = 50;
const GOAL_HOME_MS = 200;
const HOME_CALLS = ['/me/work-done', '/me/todos', '/memos', '/reviews/pending'];
const LANE_ROWS = '.todo-list .todo-row';

// Installed once in the signed-in page.
//
// Home: armed as window.__bench.home, its clock starts when the click on the
// rail's "工作台" reaches the window (a capture listener, ahead of the
// shell's own handler). The four loads of the home page note when their
// answers are handed to the page; from then on every batch of DOM changes
// checks whether every part is drawn: the four figures (none "—"), the to-do
// rows, the memo lines and a badge on each tile the answers give one. The
// first batch that completes it records, two animation frames later, the ms
// since the click.
//
// Lane: armed as window.__bench.lane for one path, the moment the promise of
// that GET's answer resolves starts its clock; from then on every batch of
// DOM changes that adds rows records, two animation frames later, the rows
// in the page and the ms since the answer.
const HOOKS = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  const bench = (window.__bench = {home: null, lane: null});
  const HOME_CALLS = ${JSON.stringify(HOME_CALLS)};
  const rowCount = (css) => document.querySelectorAll(css).length;
  const afterPaint = (fn) => requestAnimationFrame(() => requestAnimationFrame(fn));

  const homeDrawn = (home) => {
    if (HOME_CALLS.some((p) => !(p in home.answers))) return false;
    const view = document.querySelector('.workbench-home');
    if (!view) return false;
    const stats = view.querySelectorAll('.stat-grid .stat > :last-child');
    if (stats.length !== 4 || [...stats].some((e) => e.textContent === '—')) return false;
    if (!view.querySelector('.todo-list .todo-row')) return false;
    if (!view.querySelector('.workbench-memos .memo-line, .workbench-memos .muted')) return false;
    return view.querySelectorAll('.module-grid .module .badge').length === home.badges;
  };

  const checkHome = (home) => {
    if (home.drawn || !homeDrawn(home)) return;
    home.drawn = true;
    home.observer.disconnect();
    afterPaint(() => (home.ms = performance.now() - home.t0));
  };

  window.addEventListener('click', (e) => {
    const home = bench.home;
    if (!home || home.t0 !== undefined) return;
    const button = e.target instanceof Element ? e.target.closest('.nav button') : null;
    const label = button && button.querySelector('span');
    if (!label || label.textContent !== '工作台') return;
    home.t0 = performance.now();
    home.observer = new MutationObserver(() => checkHome(home));
    home.observer.observe(document.body, {childList: true, subtree: true, characterData: true});
  }, true);

  const startLane = (run, answer) => {
    const t0 = performance.now();
    const out = run.out;
    out.items = Array.isArray(answer && answer.items) ? answer.items.length : -1;
    out.rowsAtAnswer = rowCount(run.css);
    out.timeline = [];
    out.lastGrowth = t0;
    let drawn = out.rowsAtAnswer;
    run.observer = new MutationObserver(() => {
      const rows = rowCount(run.css);
      if (rows <= drawn) return;
      drawn = rows;
      out.lastGrowth = performance.now();
      afterPaint(() => out.timeline.push({rows, ms: performance.now() - t0}));
    });
    run.observer.observe(document.body, {childList: true, subtree: true});
  };

  kr.postMessage = (m) => {
    const sent = post(m);
    if (m.cmd !== 'api_call' || m.args.method !== 'GET') return sent;
    const path = m.args.path;
    const home = bench.home;
    if (home && home.t0 !== undefined && HOME_CALLS.includes(path) && !(path in home.answers)) {
      return sent.then((answer) => {
        home.answers[path] = performance.now() - home.t0;
        const a = answer || {};
        if (path === '/me/todos') home.badges += (Number(a.leadBadge) > 0) + (Number(a.contactBadge) > 0);
        if (path === '/reviews/pending') home.badges += Array.isArray(a.items) && a.items.length > 0 ? 1 : 0;
        return answer;
      });
    }
    const lane = bench.lane;
    if (lane && path === lane.path) {
      bench.lane = null;
      return sent.then((answer) => {
        startLane(lane, answer);
        return answer;
      });
    }
    return sent;
  };
`;

const portTaken = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });

/** The run's backend on the run's database, listing up to TODOS to-dos per lane; with the demo seed. */
async function startBackend() {
  if (await portTaken(BACKEND_PORT)) {
    throw new Error(`port ${BACKEND_PORT} is taken (another run or a demo backend?)`);
  }
  const build = dirname(appBinary());
  const secrets = join(build, 'dev-secrets');
  const log = openSync(join(process.env.E2E_TMP, 'backend.log'), 'a');
  const child = spawn(
    join(build, 'korvane-backend'),
    [
      ['--port', BACKEND_PORT],
      ['--db', join(process.env.E2E_TMP, 'backend.db')],
      ['--key-file', join(secrets, 'envelope.key')],
      ['--cert', join(secrets, 'server.pem')],
      ['--key', join(secrets, 'server.key')],
      ['--demo'],
      ['--todo-list-limit', TODOS],
    ]
      .flat()
      .map(String),
    { stdio: ['ignore', log, log] },
  );
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let gone = false;
  exited.then(() => (gone = true));
  // A run that dies before its own stop must not leave the address taken for the next one.
  process.once('exit', () => gone || child.kill('SIGTERM'));
  await waitFor(async () => gone || (await portTaken(BACKEND_PORT)), 20000).catch(() => {});
  if (gone || !(await portTaken(BACKEND_PORT))) {
    child.kill('SIGTERM');
    const tail = readFileSync(join(process.env.E2E_TMP, 'backend.log'), 'utf8').slice(-2000);
    throw new Error(`the backend did not start:\n${tail}`);
  }
  return {
    stop: async () => {
      if (gone) return;
      child.kill('SIGTERM');
      await exited;
    },
  };
}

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

/**
 * From "我的" to the workbench by the rail, timed: a fresh home page (the
 * workbench's route and pages live only while it is the current module),
 * which loads its four parts.
 */
async function timedHome(s) {
  await openModule(s, '我的');
  await execute(s, `window.__bench.home = {answers: {}, badges: 0};`);
  await click(s, await waitElement(s, '.nav button > span', '工作台'));
  const out = await waitFor(
    () =>
      execute(
        s,
        `const h = window.__bench.home;
         if (h.ms === undefined) return null;
         window.__bench.home = null;
         return {ms: h.ms, answers: h.answers, badges: h.badges};`,
      ),
    30000,
  );
  const { ms, answers, badges } = out;
  return { ms, answers, lastAnswer: Math.max(...Object.values(answers)), badges };
}

/**
 * One render of a lane page from its own, uncached answer: a fresh home page
 * (timed), the lane chosen on the to-do card, and its "查看全部" pressed with
 * the clock armed for the lane's load.
 */
async function timedLane(s, lane) {
  const home = await timedHome(s);
  const path = lane === 'review' ? '/reviews/pending' : '/me/todos';
  if (lane === 'review') {
    await click(s, await buttonStarting(s, '.workbench-home .tabs button', '待我审批'));
    // The card shows the approvals when their lane is on and its button opens everything listed.
    await waitFor(() =>
      execute(
        s,
        `const on = [...document.querySelectorAll('.workbench-home .tabs button.on')].map((b) => b.textContent);
         const more = document.querySelector('.workbench-home .todo-more');
         return on.some((t) => t.startsWith('待我审批')) && more !== null && more.textContent === '查看全部';`,
      ),
    );
  }
  await execute(s, `window.__bench.lane = window.__bench.render = {path: arguments[0], css: arguments[1], out: {}};`, [
    path,
    LANE_ROWS,
  ]);
  await click(s, await buttonStarting(s, '.workbench-home .todo-more', '查看全部'));
  const out = await renderSettled(s);
  // Rows in the page when the answer came would be the home card's, or a list drawn before it.
  if (out.rowsAtAnswer !== 0) throw new Error(`${out.rowsAtAnswer} rows were in the page when the answer came`);
  const first = out.timeline[0];
  const all = out.timeline[out.timeline.length - 1];
  return { home, items: out.items, firstRows: first.rows, first: first.ms, rows: all.rows, all: all.ms };
}

/**
 * Each of the home page's calls alone, one at a time, through the bridge as
 * the page makes them: what a call costs when nothing else is in flight, and
 * the size of its answer as JSON text.
 */
async function callsAlone(s) {
  return executeAsync(
    s,
    `const [paths, rounds, done] = arguments;
     const kr = window.webkit.messageHandlers.kr;
     const token = JSON.parse(localStorage.getItem('kr.desktop.session')).token;
     (async () => {
       const out = {};
       for (const path of paths) {
         const args = {method: 'GET', path, query: {}, body: null, token};
         const runs = [];
         let chars = 0;
         for (let i = 0; i < rounds; i++) {
           const t0 = performance.now();
           const answer = await kr.postMessage({cmd: 'api_call', args});
           runs.push(performance.now() - t0);
           chars = JSON.stringify(answer).length;
         }
         out[path] = {runs, chars};
       }
       done(out);
     })().catch((e) => done({error: String(e)}));`,
    [HOME_CALLS, RUNS],
  );
}

const account = DEMO.manager;
const backend = await startBackend();
const lead = [];
const review = [];
let alone;
try {
  resetAccount(account.username);
  backendCommand('--give-todos', account.username, String(TODOS));
  backendCommand('--give-approvals', account.username, String(APPROVALS));

  const s = await openApp(privateHome('bench-workbench'));
  try {
    await signInWithPin(s, account, '1357');
    await execute(s, HOOKS);
    for (let i = 0; i < RUNS; i++) lead.push(await timedLane(s, 'lead'));
    for (let i = 0; i < RUNS; i++) review.push(await timedLane(s, 'review'));
    alone = await callsAlone(s);
    if (alone.error) throw new Error(`a call alone failed: ${alone.error}`);
  } finally {
    await closeApp(s);
  }
} finally {
  await backend.stop();
}

// The lane lists what the backend lists; fewer than the given to-dos means a
// backend that cut the lane short, and the figures would not be of 1,000 rows.
const leadRows = lead.map((r) => r.rows);
if (Math.min(...leadRows) < TODOS) throw new Error(`the lead lane drew ${span(leadRows)} rows, not ${TODOS} or more`);
const reviewRows = review.map((r) => r.rows);
if (review.some((r) => r.rows !== r.items || r.items < APPROVALS)) {
  throw new Error(`the review lane drew ${span(reviewRows)} rows of ${span(review.map((r) => r.items))} approvals`);
}

const { row, missed } = goalTable();
const homes = lead.map((r) => r.home);
const kchars = (n) => (n < 1000 ? `${n} characters` : `${Math.round(n / 1000)} k characters`);
const leadAnswer = `answer of GET /me/todos (${span(lead.map((r) => r.items))} to-dos)`;
const reviewAnswer = `answer of GET /reviews/pending (${span(review.map((r) => r.items))} approvals)`;
const firstScreen = (runs) => `the first screenful drawn (${span(runs.map((r) => r.firstRows))} rows)`;
const md = `### Interface: the workbench in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row(`lead lane page: ${leadAnswer} to ${firstScreen(lead)}`, lead.map((r) => r.first), GOAL_LANE_MS)}
${row(`… to all ${span(leadRows)} lead rows drawn`, lead.map((r) => r.all))}
${row(`review lane page: ${reviewAnswer} to ${firstScreen(review)}`, review.map((r) => r.first), GOAL_LANE_MS)}
${row(`… to all ${span(reviewRows)} approval rows drawn`, review.map((r) => r.all))}
${row('"工作台" pressed in the rail (from "我的") to the home page fully drawn', homes.map((h) => h.ms), GOAL_HOME_MS)}
${row('… of which the last of its four answers came after', homes.map((h) => h.lastAnswer))}
${HOME_CALLS.map((path) => row(`… GET ${path} answered after`, homes.map((h) => h.answers[path]))).join('\n')}
${HOME_CALLS.map((path) => row(`GET ${path} alone (${kchars(alone[path].chars)} of JSON)`, alone[path].runs)).join('\n')}

Setup: ${account.name} (${account.username}), the demo account with a team and so with approvals, given
${TODOS.toLocaleString('en')} more lead to-dos (\`--give-todos\`: \`a\` leads waiting for their first feedback) and
${APPROVALS} more approvals (\`--give-approvals\`) on top of the demo seed, against a backend started with
\`--todo-list-limit ${TODOS}\` (the part starts it itself on the run's database; the harness's own backend lists 20 per
lane), so the lead lane lists ${span(leadRows)} to-dos and the approvals all ${span(reviewRows)}.

Lane pages: each run goes from "我的" to "工作台" by the rail (a fresh home page), chooses the lane on the to-do card
("线索" as it opens, or "待我审批") and presses its "查看全部 …"; the lane page loads its answer afresh (checked: no row
was in the page when it came). The clock starts when the promise of the real backend's answer resolves in the page and
stops two animation frames after the first rows are in the page (the first screenful), and again after the last: the
list draws 24 rows at once and grows by 60 rows a frame, so the whole list takes at least a frame per 60 rows and
carries no goal.

Home page: the clock starts when the click on the rail's "工作台" reaches the page (a capture listener on the window,
ahead of the shell's own handler) and stops two animation frames after the first batch of page changes that completes
every part: the four answers (GET /me/work-done, /me/todos, /memos, /reviews/pending) handed to the page, the four
figures shown (none "—"), the lead lane's rows on the card, the memo lines and a badge on each tile the answers give
one (${span(homes.map((h) => h.badges))} tiles). The figure includes the four round trips to the run's backend over
HTTPS, run side by side; it is taken in the ${RUNS} lead-lane runs. For comparison, the last rows time each of the four
calls alone after the runs, ${RUNS} times one after the other through the page's bridge (\`api_call\` as the page makes
it: sealing, the round trip, opening and reading the answer), with nothing else in flight and nothing drawn.

Timer resolution in the page: 1 ms. Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`workbench bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
