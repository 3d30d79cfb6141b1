// The workbench in the real window: the rail's "工作台" to the home page fully
// drawn (with the backend's default to-do list and with 1,000 listed to-dos),
// whether its tiles stay put meanwhile, where that time goes, and the lane
// pages from their answer to the first screenful of rows. Run by
// bench/parts/workbench.sh inside e2e/run.sh; writes a Markdown section to
// $OUT_MD and ends with exit code 1 when a goal is not met.
//
// The harness starts no backend for this part: a lane lists 1,000 to-dos
// only when the backend is started with --todo-list-limit 1000, so the part
// starts its own on the run's database and address, first with the default
// list and then with 1,000, and stops it at the end. The manager is given
// 1,000 lead to-dos and 200 approvals; the page talks to that backend
// throughout. The only stand-in is a wrapper round the bridge that notes
// when the calls leave and their answers arrive.
import { spawn } from 'node:child_process';
import { openSync, readFileSync, writeFileSync } from 'node:fs';
import { request, Agent } from 'node:https';
import { createDecipheriv } from 'node:crypto';
import { dirname, join } from 'node:path';

import { appBinary, closeApp, HOLD_BRIDGE, invoke, listening, openApp, privateHome } from '../../e2e/lib/app.mjs';
import {
  DEMO,
  backendCommand,
  resetAccount,
  signInWithPin,
  storedSession,
  waitElement,
} from '../../e2e/lib/frame.mjs';
import { openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, executeAsync, waitFor } from '../../e2e/lib/webdriver.mjs';
import { renderSettled } from '../lib/render-watch.mjs';
import { goalTable, median, span } from '../lib/report.mjs';
import { summaryRow } from '../lib/rows.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// The dev build's backend address is https://localhost:18443/api/v1.
const BACKEND_PORT = 18443;
const API_PREFIX = '/api/v1';
const TODOS = 1000;
const APPROVALS = 200;
const RUNS = 10;
const GOAL_LANE_MS = 50;
const GOAL_HOME_MS = 200;
const GOAL_TILE_PX = 0;
const HOME_CALLS = ['/me/work-done', '/me/todos', '/memos', '/reviews/pending'];
// The calls whose answers the page asks for as text (apiRequest with asText).
const TEXT_CALLS = ['/me/todos', '/reviews/pending'];
const LANE_ROWS = '.todo-list .todo-row';
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const loadAtStart = loadavg();

// Installed once in the signed-in page.
//
// Home: armed as window.__bench.home (with the number of tile badges its
// answers give), its clock starts when the click on the rail's "工作台"
// reaches the window (a capture listener, ahead of the shell's own handler).
// The four loads of the home page note when they leave and when their
// answers are handed to the page; from then on every batch of DOM changes
// checks whether every part is drawn: the four figures (none "—"), the to-do
// rows, the memo lines and a badge on each tile that has one. The first
// batch that completes it records the ms since the click and, two animation
// frames later, the ms to the painted page. From the click on, every
// animation frame that shows the home page reads where each tile is; the
// first such frame is the reference, and the largest shift of any tile's
// edge or size against it is the page's movement.
//
// Lane: armed as window.__bench.lane for one path, the moment the promise of
// that GET's answer resolves starts its clock; from then on every batch of
// DOM changes that adds rows records, two animation frames later, the rows
// in the page and the ms since the answer.
const HOOKS = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  const bench = (window.__bench = {home: null, lane: null, laneAnswer: null});
  const HOME_CALLS = ${JSON.stringify(HOME_CALLS)};
  const rowCount = (css) => document.querySelectorAll(css).length;
  const afterPaint = (fn) => requestAnimationFrame(() => requestAnimationFrame(fn));

  const homeDrawn = (home) => {
    if (HOME_CALLS.some((p) => !(p in home.answers))) return false;
    const view = document.querySelector('.workbench-home');
    if (!view) return false;
    const stats = view.querySelectorAll('.stat-grid .stat > :last-child');
    if (stats.length !== 4 || [...stats].some((e) => e.textContent === '—')) return false;
    if (!view.querySelector('.todo-list .todo-row:not(.room)')) return false;
    if (!view.querySelector('.workbench-memos .memo-line:not(.room)')) return false;
    return view.querySelectorAll('.module-grid .module .badge').length === home.badges;
  };

  const tileBoxes = () =>
    [...document.querySelectorAll('.workbench-home .module')].map((m) => {
      const r = m.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    });

  const watchTiles = (home) => {
    if (home.ms !== undefined) return;
    if (document.querySelector('.workbench-home')) {
      const boxes = tileBoxes();
      if (!home.tiles) {
        home.tiles = boxes;
        home.firstFrame = performance.now() - home.t0;
      } else if (boxes.length !== home.tiles.length) {
        home.moved = Infinity;
      } else {
        boxes.forEach((box, i) =>
          box.forEach((v, k) => (home.moved = Math.max(home.moved, Math.abs(v - home.tiles[i][k])))));
      }
      home.frames += 1;
    }
    requestAnimationFrame(() => watchTiles(home));
  };

  const checkHome = (home) => {
    if (home.complete !== undefined || !homeDrawn(home)) return;
    home.complete = performance.now() - home.t0;
    home.observer.disconnect();
    afterPaint(() => {
      watchTiles(home);
      home.ms = performance.now() - home.t0;
    });
  };

  window.addEventListener('click', (e) => {
    const home = bench.home;
    if (!home || home.t0 !== undefined) return;
    const button = e.target instanceof Element ? e.target.closest('.nav button') : null;
    const label = button && button.querySelector('span');
    if (!label || label.textContent !== '工作台') return;
    home.t0 = performance.now();
    home.moved = 0;
    home.frames = 0;
    home.observer = new MutationObserver(() => checkHome(home));
    home.observer.observe(document.body, {childList: true, subtree: true, characterData: true});
    requestAnimationFrame(() => watchTiles(home));
  }, true);

  const startLane = (run, answer) => {
    const t0 = performance.now();
    const out = run.out;
    // Read once the run is over: parsing it here would delay the page's own work.
    bench.laneAnswer = answer;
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
      home.sent[path] = performance.now() - home.t0;
      home.asText[path] = m.args.answer === 'text';
      return sent.then((answer) => {
        home.answers[path] = performance.now() - home.t0;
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


const build = dirname(appBinary());
const secrets = join(build, 'dev-secrets');
const backendLog = () => join(process.env.E2E_TMP, 'backend.log');

/**
 * The run's backend on the run's database, with the demo seed, listing up to
 * `listLimit` to-dos per lane (its own default when null). A backend stopped
 * a moment ago may leave the address unusable for a while: starting again
 * retries for up to a minute.
 */
async function startBackend(listLimit) {
  if (await listening(BACKEND_PORT)) {
    throw new Error(`port ${BACKEND_PORT} is taken (another run or a demo backend?)`);
  }
  const args = [
    ['--port', BACKEND_PORT],
    ['--db', join(process.env.E2E_TMP, 'backend.db')],
    ['--key-file', join(secrets, 'envelope.key')],
    ['--cert', join(secrets, 'server.pem')],
    ['--key', join(secrets, 'server.key')],
    ['--demo'],
    listLimit === null ? [] : ['--todo-list-limit', listLimit],
  ]
    .flat()
    .map(String);
  const until = Date.now() + 60000;
  for (;;) {
    const log = openSync(backendLog(), 'a');
    const child = spawn(join(build, 'korvane-backend'), args, { stdio: ['ignore', log, log] });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    let gone = false;
    exited.then(() => (gone = true));
    // A run that dies before its own stop must not leave the address taken for the next one.
    const onExit = () => gone || child.kill('SIGTERM');
    process.once('exit', onExit);
    await waitFor(async () => gone || (await listening(BACKEND_PORT)), 20000).catch(() => {});
    if (!gone && (await listening(BACKEND_PORT))) {
      return {
        stop: async () => {
          process.off('exit', onExit);
          if (gone) return;
          child.kill('SIGTERM');
          await exited;
        },
      };
    }
    child.kill('SIGTERM');
    await exited;
    process.off('exit', onExit);
    const tail = readFileSync(backendLog(), 'utf8').slice(-2000);
    if (!/cannot bind/.test(tail.split('\n').slice(-3).join('\n')) || Date.now() > until) {
      throw new Error(`the backend did not start:\n${tail}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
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

/** The tile badges the home page shows for the backend's current answers: leads, contacts, team. */
async function expectedBadges(s) {
  const { token } = await storedSession(s);
  const get = async (path) => {
    const r = await invoke(s, 'api_call', { method: 'GET', path, query: {}, body: null, token });
    if (!r.ok) throw new Error(`${path}: ${r.error}`);
    return r.value;
  };
  const todos = await get('/me/todos');
  const pending = await get('/reviews/pending');
  return {
    badges: (todos.leadBadge > 0) + (todos.contactBadge > 0) + (pending.items.length > 0),
    listed: todos.items.length,
  };
}

/**
 * From "我的" to the workbench by the rail, timed: a fresh home page (the
 * workbench's route and pages live only while it is the current module),
 * which loads its four parts.
 */
async function timedHome(s, badges) {
  await openModule(s, '我的');
  await execute(s, `window.__bench.home = {answers: {}, sent: {}, asText: {}, badges: arguments[0]};`, [badges]);
  await click(s, await waitElement(s, '.nav button > span', '工作台'));
  const out = await waitFor(
    () =>
      execute(
        s,
        `const h = window.__bench.home;
         if (h.ms === undefined) return null;
         window.__bench.home = null;
         const {ms, complete, firstFrame, frames, answers, sent, asText} = h;
         return {ms, complete, firstFrame, frames, moved: h.moved === Infinity ? -1 : h.moved, answers, sent, asText};`,
      ),
    30000,
  );
  if (out.moved < 0) throw new Error('the number of tiles changed while the home page loaded');
  for (const path of HOME_CALLS) {
    if (out.asText[path] !== TEXT_CALLS.includes(path)) {
      throw new Error(`the page asked for ${path} ${out.asText[path] ? 'as text' : 'as a value'}`);
    }
  }
  return { ...out, lastAnswer: Math.max(...Object.values(out.answers)) };
}

/**
 * One render of a lane page from its own, uncached answer: a fresh home page
 * (timed), the lane chosen on the to-do card, and its "查看全部" pressed with
 * the clock armed for the lane's load.
 */
async function timedLane(s, lane, badges) {
  const home = await timedHome(s, badges);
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
  const items = await execute(
    s,
    `const a = window.__bench.laneAnswer;
     const answer = typeof a === 'string' ? JSON.parse(a) : a;
     return Array.isArray(answer && answer.items) ? answer.items.length : -1;`,
  );
  const first = out.timeline[0];
  const all = out.timeline[out.timeline.length - 1];
  return { home, items, firstRows: first.rows, first: first.ms, rows: all.rows, all: all.ms };
}

/**
 * Each of the home page's calls alone, one at a time, through the bridge as
 * the page makes them (the long lists as text, parsed); /me/todos also as a
 * value, as the page took it before, and its text parsed on its own. What a
 * call costs when nothing else is in flight, and the size of its answer.
 */
async function callsAlone(s) {
  return executeAsync(
    s,
    `const [paths, textPaths, rounds, done] = arguments;
     const kr = window.webkit.messageHandlers.kr;
     const token = JSON.parse(localStorage.getItem('kr.desktop.session')).token;
     const call = async (path, asText) => {
       const args = {method: 'GET', path, query: {}, body: null, token};
       if (asText) args.answer = 'text';
       const t0 = performance.now();
       const answer = await kr.postMessage({cmd: 'api_call', args});
       const value = asText ? JSON.parse(answer) : answer;
       return {ms: performance.now() - t0, value, text: asText ? answer : null};
     };
     (async () => {
       const out = {};
       const time = async (key, path, asText) => {
         const runs = [];
         let last;
         for (let i = 0; i < rounds; i++) {
           last = await call(path, asText);
           runs.push(last.ms);
         }
         out[key] = {runs, chars: JSON.stringify(last.value).length, text: last.text};
       };
       for (const path of paths) await time(path, path, textPaths.includes(path));
       await time('value /me/todos', '/me/todos', false);
       const text = out['/me/todos'].text;
       const parse = [];
       for (let i = 0; i < rounds; i++) {
         const t0 = performance.now();
         JSON.parse(text);
         parse.push(performance.now() - t0);
       }
       out.parse = {runs: parse, chars: text.length};
       for (const key of Object.keys(out)) delete out[key].text;
       done(out);
     })().catch((e) => done({error: String(e)}));`,
    [HOME_CALLS, TEXT_CALLS, RUNS],
  );
}

/**
 * The same calls straight to the backend from here (sealed, HTTPS with
 * keep-alive, the connection made first), with the page's token and device:
 * the backend's own share, without the host, the bridge or the page.
 */
async function callsDirect(token, deviceId) {
  const key = Buffer.from(readFileSync(join(secrets, 'envelope.key'), 'utf8').trim(), 'ascii');
  const agent = new Agent({ keepAlive: true, maxSockets: 1, ca: readFileSync(join(secrets, 'ca.pem')) });
  const aad = (apiPath, ts) => Buffer.from(`TR1|GET|${apiPath}|${ts}`);
  const get = (path) =>
    new Promise((resolve, reject) => {
      const apiPath = API_PREFIX + path;
      const headers = {
        accept: 'application/json',
        'x-device-id': deviceId,
        'x-client': 'desktop',
        authorization: `Bearer ${token}`,
      };
      const t0 = performance.now();
      const req = request({ host: 'localhost', port: BACKEND_PORT, path: apiPath, headers, agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const ms = performance.now() - t0;
          try {
            // Opened only to check that the answer is the backend's own.
            const d = Buffer.from(JSON.parse(Buffer.concat(chunks).toString()).d, 'base64');
            const decipher = createDecipheriv('aes-256-gcm', key, d.subarray(7, 19));
            decipher.setAAD(aad(apiPath, d.readUInt32BE(3)));
            decipher.setAuthTag(d.subarray(d.length - 16));
            const answer = JSON.parse(Buffer.concat([decipher.update(d.subarray(19, d.length - 16)), decipher.final()]));
            if (res.statusCode !== 200 || answer.ok !== true) throw new Error(`status ${res.statusCode}`);
            resolve(ms);
          } catch (e) {
            reject(new Error(`GET ${path} straight to the backend: ${e.message}`));
          }
        });
      });
      req.on('error', reject);
      req.end();
    });
  const out = {};
  try {
    await get('/memos');
    for (const path of HOME_CALLS) {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await get(path));
      out[path] = runs;
    }
  } finally {
    agent.destroy();
  }
  return out;
}

const account = DEMO.manager;
const homeDefault = [];
const lead = [];
const review = [];
let defaultSetup;
let fullSetup;
let alone;
let direct;
// The backend seeds the demo accounts as it starts.
let backend = await startBackend(null);
try {
  resetAccount(account.username);
  backendCommand('--give-todos', account.username, String(TODOS));
  backendCommand('--give-approvals', account.username, String(APPROVALS));
  const s = await openApp(privateHome('bench-workbench'));
  try {
    await signInWithPin(s, account, '1357');
    await execute(s, HOOKS);
    defaultSetup = await expectedBadges(s);
    for (let i = 0; i < RUNS; i++) homeDefault.push(await timedHome(s, defaultSetup.badges));

    // The same database, now listing up to 1,000 to-dos a lane; the page stays signed in.
    await backend.stop();
    backend = await startBackend(TODOS);
    fullSetup = await expectedBadges(s);
    for (let i = 0; i < RUNS; i++) lead.push(await timedLane(s, 'lead', fullSetup.badges));
    for (let i = 0; i < RUNS; i++) review.push(await timedLane(s, 'review', fullSetup.badges));
    alone = await callsAlone(s);
    if (alone.error) throw new Error(`a call alone failed: ${alone.error}`);
    const { token } = await storedSession(s);
    const profile = await invoke(s, 'device_profile');
    direct = await callsDirect(token, profile.value.id);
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
const allHomes = [...homeDefault, ...homes];
const kchars = (n) => (n < 1000 ? `${n} characters` : `${Math.round(n / 1000)} k characters`);
const leadAnswer = `answer of GET /me/todos (${span(lead.map((r) => r.items))} to-dos)`;
const reviewAnswer = `answer of GET /reviews/pending (${span(review.map((r) => r.items))} approvals)`;
const firstScreen = (runs) => `the first screenful drawn (${span(runs.map((r) => r.firstRows))} rows)`;
const homeLabel = (setup) => `${setup.listed} to-dos listed`;

// The tiles' movement: a row of its own, in pixels.
const moved = Math.max(...allHomes.map((h) => h.moved));
const movedText = `${Math.round(moved * 100) / 100} px`;
const tilesMet = moved <= GOAL_TILE_PX;
const tilesFigure = 'tiles moved while the home page loaded (largest shift of any tile, every frame, all home runs)';
summaryRow(tilesFigure, movedText, `${GOAL_TILE_PX} px`, tilesMet);
if (!tilesMet) missed.push(tilesFigure);

const homeRows = (setup, runs) =>
  [
    row(
      `"工作台" pressed in the rail (from "我的") to the home page fully drawn, ${homeLabel(setup)}`,
      runs.map((h) => h.ms),
      GOAL_HOME_MS,
    ),
    row('… of which the first frame showing the home page came after', runs.map((h) => h.firstFrame)),
    ...HOME_CALLS.map((path) => row(`… GET ${path} sent after`, runs.map((h) => h.sent[path]))),
    ...HOME_CALLS.map((path) => row(`… GET ${path} answered after`, runs.map((h) => h.answers[path]))),
    row('… the last of its four answers came after', runs.map((h) => h.lastAnswer)),
    row('… every part in the page after', runs.map((h) => h.complete)),
  ].join('\n');

const framesSeen = span(allHomes.map((h) => h.frames));
const md = `### Interface: the workbench in the real window

Load average at the start: ${loadAtStart}.

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${homeRows(defaultSetup, homeDefault)}
${homeRows(fullSetup, homes)}
| ${tilesFigure} | ${movedText} | ${framesSeen} frames a run | ${GOAL_TILE_PX} px | ${tilesMet ? 'met' : 'NOT met'} |
${row(`lead lane page: ${leadAnswer} to ${firstScreen(lead)}`, lead.map((r) => r.first), GOAL_LANE_MS)}
${row(`… to all ${span(leadRows)} lead rows drawn`, lead.map((r) => r.all))}
${row(`review lane page: ${reviewAnswer} to ${firstScreen(review)}`, review.map((r) => r.first), GOAL_LANE_MS)}
${row(`… to all ${span(reviewRows)} approval rows drawn`, review.map((r) => r.all))}
${HOME_CALLS.map((path) => row(`GET ${path} alone through the bridge as the page makes it (${kchars(alone[path].chars)} of JSON${TEXT_CALLS.includes(path) ? ', as text, parsed' : ''})`, alone[path].runs)).join('\n')}
${row('GET /me/todos alone through the bridge as a value (how the page took it before)', alone['value /me/todos'].runs)}
${row(`JSON.parse of the /me/todos text in the page (${kchars(alone.parse.chars)})`, alone.parse.runs)}
${HOME_CALLS.map((path) => row(`GET ${path} straight to the backend (sealed, HTTPS, no host or page)`, direct[path])).join('\n')}

Setup: ${account.name} (${account.username}), the demo account with a team and so with approvals, given
${TODOS.toLocaleString('en')} more lead to-dos (\`--give-todos\`: \`a\` leads waiting for their first feedback) and
${APPROVALS} more approvals (\`--give-approvals\`) on top of the demo seed. The part starts its own backend on the
run's database: first with the backend's default list (20 to-dos a lane, as the demo runs; /me/todos lists
${defaultSetup.listed}), then, on the same database with the page signed in throughout, with
\`--todo-list-limit ${TODOS}\`, so that /me/todos lists ${fullSetup.listed} (the lead lane ${span(leadRows)}) and the
approvals all ${span(reviewRows)}.

Home page: each run goes from "我的" to "工作台" by the rail (a fresh home page, which loads its four parts). The
clock starts when the click reaches the page (a capture listener on the window, ahead of the shell's own handler)
and stops two animation frames after the first batch of page changes that completes every part: the four answers
(GET /me/work-done, /me/todos, /memos, /reviews/pending) handed to the page, the four figures shown (none "—"),
the lead lane's rows on the card, the memo lines and a badge on each tile the answers give one
(${span([defaultSetup.badges, fullSetup.badges])} tiles). "sent" is when the page handed the call to the bridge,
"answered" when the bridge handed the answer back, "every part in the page" the batch of changes that completed
it; the rest up to "fully drawn" is style, layout and paint of that frame and the next. The figures include the
four round trips to the run's backend over HTTPS, run side by side; the 1,000-to-do figures are taken in the
${RUNS} lead-lane runs.

Tiles: in every home run, every animation frame from the click until the painted page reads each tile's box
(left, top, width, height); the first frame that shows the home page is the reference. The row gives the largest
difference of any tile in any frame of any run (${framesSeen} frames a run); a tile appearing or going would fail
the run.

Lane pages: each run goes from "我的" to "工作台" by the rail (a fresh home page), chooses the lane on the to-do card
("线索" as it opens, or "待我审批") and presses its "查看全部 …"; the lane page loads its answer afresh (checked: no row
was in the page when it came). The clock starts when the promise of the real backend's answer resolves in the page and
stops two animation frames after the first rows are in the page (the first screenful), and again after the last: the
list draws 24 rows at once and grows by 60 rows a frame, so the whole list takes at least a frame per 60 rows and
carries no goal.

Calls alone, after the runs, ${RUNS} times each one after the other with nothing else in flight and nothing drawn:
through the page's bridge (\`api_call\` as the page makes it: sealing, the round trip, opening and reading the
answer, handing it to the page, and for the long lists their JSON.parse); /me/todos once more as a value; and each
call straight from the benchmark to the backend (sealed, HTTPS with keep-alive, the page's token and device id),
which is the backend's own share.

Where the time went before the long lists crossed as text (measured once, 2026-12-18 on 57f4502, 2 cores, load
11–15; the home page's last recorded figure then: 224 ms): GET /me/todos with 1,029 to-dos (143 k characters) took
70–80 ms alone through the bridge. \`perf record\` of the UI and web processes over 40 such calls, and the same call
made straight to the backend, split it so:

| phase of one GET /me/todos (1,029 to-dos) | time |
|---|---|
| backend stand-in: reading the lanes, building and sealing the answer (239 k bytes), HTTPS | 20–45 ms |
| host, network thread: opening the envelope, reading the JSON | about 6 ms |
| host, main thread: the answer made a script value and handed to WebKit | about 29 ms |
| web process, main thread: the answer copied into the page | about 29 ms |
| page: JSON.parse of the same answer as text, for comparison | 1–3 ms |

Both main threads spent their time in WebKit's copy of a reply value, member by member (\`JSLockHolder\`,
\`JSObjectGetPropertyForKey\`, \`JSValueToStringCopy\` on top of both profiles); the home page waited for it on
its longest answer. The page's own share was small before and after: the click to the first frame of the home page,
the calls leaving a few ms after the click, and from the last answer to every part in the page (parsing,
normalising, React) a few ms more (the rows above). Now GET /me/todos and GET /reviews/pending cross as one JSON text
that the page parses (\`api_call\` with \`answer: "text"\`); the home page already kept the room of what its answers
bring, so its tiles stand still.

Load average at the end: ${loadavg()}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`workbench bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
// The median a reader checks the goal rows against, for the log.
console.error(`workbench bench: home ${median(homeDefault.map((h) => h.ms))} ms / ${median(homes.map((h) => h.ms))} ms`);
