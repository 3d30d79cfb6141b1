// Start-up and memory of the program beside the same interface bundle in a
// Chromium app window (--app), side by side; run by bench/parts/startup.sh
// inside e2e/run.sh (virtual display, WebKitWebDriver, substitute backend).
// Writes a Markdown section to $OUT_MD and its goals' rows to $OUT_ROWS.
//
// Both start the same way: the clock starts when the driver is asked for a
// session (it then starts the program or the browser) and stops at the page's
// own mark for the login form, taken two animation frames after the screen was
// committed. Fresh private home or profile for every start, one warm-up start
// of each first, then the two alternate. Memory: the PSS of every process of
// the program or of that browser (not the drivers), 3 s after the login form
// was drawn.
import { readFileSync, writeFileSync } from 'node:fs';

import { privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, resetAccount, signInWithPin } from '../../e2e/lib/frame.mjs';
import { deleteSession, execute, newSession, waitFor } from '../../e2e/lib/webdriver.mjs';
import * as chromium from '../lib/chromium.mjs';
import {
  cmdline,
  comm,
  findProcess,
  programName,
  programProcesses,
  pss,
  pssByMapping,
  startedAt,
  waitGone,
  withoutOtherEngines,
} from '../lib/procmem.mjs';
import { median } from '../lib/report.mjs';
import { summaryRow } from '../lib/rows.mjs';
import { serveStatic } from '../lib/static-server.mjs';

const APP = process.env.KORVANE_APP;
const UI_DIST = process.env.UI_DIST;
const RUNS = 5;
const IDLE_MS = 3000;
const PAGE = { width: 1280, height: 820 }; // the program's page area
const LOGIN = 'kr:login-painted';
const TOP_MAPPINGS = 12;
const APP_LIBRARY = 'libwebkit2gtk-4.1.so'; // most of the program's memory maps it
const NO_HOST_TEXT = '未连接到桌面程序'; // the interface's text for a page without the host (ui/frame/bridge.ts)

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Wall-clock times (ms) of the page's marks and first contentful paint, and
// what the page shows: its size, whether the login form is there and whether
// the desktop bridge is.
const MARKS = `
  const origin = performance.timeOrigin;
  const at = (e) => (e ? origin + e.startTime : null);
  const out = {origin, fcp: at(performance.getEntriesByName('first-contentful-paint')[0])};
  for (const n of arguments[0]) out[n] = at(performance.getEntriesByName(n)[0]);
  out.view = {
    width: innerWidth, height: innerHeight, outerWidth, outerHeight, dpr: devicePixelRatio,
    form: document.querySelector('main.login form.login-panel') !== null,
    bridge: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kr),
    text: (document.body ? document.body.innerText : '').slice(0, 200),
    bundle: [...document.querySelectorAll('script[src], link[rel=stylesheet]')]
      .map((e) => new URL(e.src || e.href).pathname).sort().join(' '),
  };
  return out;`;

/** Polls the page (through `exec(script, args)`) until the mark `until` is there. */
function marksUntil(exec, until) {
  return waitFor(async () => {
    const m = await exec(MARKS, [[LOGIN, 'kr:shell-painted', 'kr:shell-ready']]);
    return m[until] !== null && m;
  }, 20000, 20);
}

// ---- Memory of one process group ----

/** A Chromium process's part: browser, zygote, gpu, renderer, utility: <service>, crashpad. */
function chromiumRole(pid) {
  if ((comm(pid) || '').startsWith('chrome_crashpad')) return 'crashpad handler';
  // Chromium rewrites its command line as one text; split it back.
  const args = cmdline(pid).flatMap((a) => a.split(' '));
  const opt = (name) => {
    const a = args.find((x) => x.startsWith(`--${name}=`));
    return a === undefined ? null : a.slice(name.length + 3);
  };
  const type = opt('type');
  if (type === null) return 'browser';
  if (type === 'zygote') return args.includes('--no-zygote-sandbox') ? 'zygote (no-zygote-sandbox)' : 'zygote';
  if (type === 'gpu-process') return 'gpu';
  if (type === 'utility') return `utility: ${(opt('utility-sub-type') || '?').split('.').pop()}`;
  return type;
}

/**
 * The memory of the group `pids`, per process (largest first, names made
 * unique) and in all: PSS with its anonymous, file-backed and shared-memory
 * shares, and the PSS per mapping with the process's own written pages of
 * it. Where /proc shows page frames, also `alone`: the PSS without the other
 * processes on the machine that map `shared` (the engine's main file), in
 * all, per process (`p.alone`) and per mapping (`p.aloneMappings`); and
 * `once`, every resident page counted once.
 */
function snapshot(pids, role, shared) {
  const procs = pids.map((pid) => ({ pid, name: role(pid), ...pss(pid), mappings: pssByMapping(pid) }));
  const { others, figures: paged } = withoutOtherEngines(pids, shared);
  for (const p of procs) {
    const a = paged?.perProcess.get(p.pid);
    p.alone = a ? a.kib : null;
    p.aloneMappings = a ? a.mappings : null;
  }
  const live = procs.filter((p) => p.pss > 0).sort((a, b) => (b.alone ?? b.pss) - (a.alone ?? a.pss));
  const seen = new Map();
  for (const p of live) {
    const n = (seen.get(p.name) || 0) + 1;
    seen.set(p.name, n);
    if (n > 1) p.name = `${p.name} ${n}`;
  }
  const sum = (k) => live.reduce((a, p) => a + p[k], 0);
  return {
    procs: live,
    pss: sum('pss'),
    anon: sum('anon'),
    file: sum('file'),
    shmem: sum('shmem'),
    others,
    alone: paged ? paged.alone : null,
    once: paged ? paged.once : null,
  };
}

// ---- One start of each ----

/** The program with a fresh private home: times to the login form, and its memory once idle there. */
async function appStart(tag, { idle = true } = {}) {
  const home = privateHome(tag);
  const marker = `HOME=${home.home}`;
  const t0 = Date.now();
  const session = await newSession(APP, [], home.env);
  const exec = (script, args) => execute(session, script, args);
  let pids = [];
  try {
    const marks = await marksUntil(exec, LOGIN);
    const pid = findProcess('korvane-desktop', marker);
    const started = pid === null ? null : startedAt(pid);
    let mem = null;
    let later = marks;
    if (idle) {
      await sleep(IDLE_MS);
      pids = programProcesses({ roots: pid === null ? [] : [pid], entry: marker });
      mem = snapshot(pids, (p) => programName(p) || '?', APP_LIBRARY);
      later = await exec(MARKS, [[LOGIN]]);
    }
    return { t0, marks: { ...marks, fcp: later.fcp }, started, mem };
  } finally {
    await deleteSession(session);
    await waitGone(pids);
  }
}

let chromiumRuns = 0;

/** Chromium --app on the bundle with a fresh profile: the same figures as `appStart`. */
async function chromiumStart(server, size, { idle = true } = {}) {
  // Marks the browser's processes (those re-parented to init included).
  const tag = `${process.pid}-${++chromiumRuns}`;
  const marker = `KORVANE_BENCH_BROWSER=${tag}`;
  const driver = await chromium.startChromedriver({ KORVANE_BENCH_BROWSER: tag });
  const profile = chromium.freshProfile();
  let pids = [];
  try {
    const caps = chromium.appWindowCapabilities({ appUrl: server.url, profile, ...size });
    const t0 = Date.now();
    const session = await chromium.newSession(driver, caps);
    try {
      const exec = (script, args) => chromium.execute(session, script, args);
      const marks = await marksUntil(exec, LOGIN);
      const tree = { roots: [driver.pid], entry: marker, exclude: [driver.pid] };
      const browser = programProcesses(tree).find((p) => chromiumRole(p) === 'browser');
      const started = browser === undefined ? null : startedAt(browser);
      let mem = null;
      let later = marks;
      if (idle) {
        await sleep(IDLE_MS);
        pids = programProcesses(tree);
        mem = snapshot(pids, chromiumRole, chromium.CHROMIUM);
        later = await exec(MARKS, [[LOGIN]]);
      }
      return { t0, marks: { ...marks, fcp: later.fcp }, started, mem, version: session.capabilities.browserVersion };
    } finally {
      await chromium.deleteSession(session);
    }
  } finally {
    await driver.stop();
    await waitGone(pids);
    chromium.removeProfile(profile);
  }
}

/** The figures of one start: to the login form, its first contentful paint, the page's and the driver's share. */
function startFigures(r) {
  return {
    login: r.marks[LOGIN] - r.t0,
    fcp: r.marks.fcp === null ? null : r.marks.fcp - r.t0,
    page: r.marks[LOGIN] - r.marks.origin,
    spawn: r.started === null ? null : r.started - r.t0,
    init: r.started === null ? null : r.marks.origin - r.started,
    view: r.marks.view,
    mem: r.mem,
    version: r.version,
  };
}

// Stored session (app only; the browser has no host to keep a session
// with): as bench/parts/frame.mjs measures it.
async function restorePath() {
  if (!process.env.KORVANE_BACKEND_URL) return null;
  const account = DEMO.manager;
  resetAccount(account.username);
  const home = privateHome('bench-startup-restore');
  const first = await newSession(APP, [], home.env);
  try {
    await signInWithPin(first, account, '8080');
  } finally {
    await deleteSession(first);
  }
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = Date.now();
    const session = await newSession(APP, [], home.env);
    try {
      const m = await marksUntil((script, args) => execute(session, script, args), 'kr:shell-ready');
      runs.push(m['kr:shell-ready'] - t0);
    } finally {
      await deleteSession(session);
    }
  }
  return runs;
}

// ---- The run ----

const server = await serveStatic(UI_DIST);
let app;
let chrome;
let restore;
let chromeSize;
try {
  // Warm-ups: programs and libraries into the page cache. Chromium's also
  // finds its window frame, so that the measured windows get the program's
  // page area.
  await appStart('bench-startup-warm', { idle: false });
  const warm = startFigures(await chromiumStart(server, PAGE, { idle: false }));
  chromeSize = {
    width: PAGE.width + (warm.view.outerWidth - warm.view.width),
    height: PAGE.height + (warm.view.outerHeight - warm.view.height),
  };
  app = [];
  chrome = [];
  for (let i = 0; i < RUNS; i++) {
    app.push(startFigures(await appStart('bench-startup')));
    chrome.push(startFigures(await chromiumStart(server, chromeSize)));
  }
  restore = await restorePath();
} finally {
  await server.close();
}

for (const [who, runs] of [
  ['program', app],
  ['Chromium', chrome],
]) {
  const bad = runs.find((r) => !r.view.form || r.view.text.includes(NO_HOST_TEXT));
  if (bad) throw new Error(`${who}: no login form when the login mark came; page text: ${bad.view.text}`);
}

// The program carries the bundle it was built with; ui-dist may have been
// built again since.
const bundles = new Set([...app, ...chrome].map((r) => r.view.bundle));

// ---- Report ----

const mib = (kib) => (kib / 1024).toFixed(1);
const ms = (x) => (x === null || x === undefined || Number.isNaN(x) ? '—' : `${Math.round(x)}`);
const list = (xs, f = ms) => xs.map(f).join(', ');
const med = (xs) => {
  const v = xs.filter((x) => x !== null);
  return v.length ? median(v) : null;
};
const ratio = (a, b) => (a === null || b === null ? '—' : (a / b).toFixed(2));
const status = (ok) => (ok ? 'met' : 'NOT met');

const appLogin = med(app.map((r) => r.login));
const chromeLogin = med(chrome.map((r) => r.login));
// The goal's figure: PSS without the other copies of the engine running on
// the machine, when /proc shows page frames (root); else PSS as it is.
const paged = [...app, ...chrome].every((r) => r.mem.alone !== null);
const goalOf = (r) => (paged ? r.mem.alone : r.mem.pss);
const appGoalMem = med(app.map(goalOf));
const chromeGoalMem = med(chrome.map(goalOf));
const goals = {
  cold: appLogin !== null && chromeLogin !== null && appLogin <= 0.5 * chromeLogin,
  coldAbs: appLogin !== null && appLogin <= 500,
  memory: appGoalMem !== null && chromeGoalMem !== null && appGoalMem <= 0.5 * chromeGoalMem,
};

// The run whose memory is the median one, for the breakdowns.
const medianRun = (runs) => [...runs].sort((a, b) => goalOf(a) - goalOf(b))[Math.floor(runs.length / 2)];
const appMem = medianRun(app).mem;
const chromeMem = medianRun(chrome).mem;

const row = (cells) => `| ${cells.join(' | ')} |`;
const timeRow = (name, key, goal = '', met = '') => {
  const a = med(app.map((r) => r[key]));
  const c = med(chrome.map((r) => r[key]));
  return row([
    name,
    `${ms(a)} ms (${list(app.map((r) => r[key]))})`,
    `${ms(c)} ms (${list(chrome.map((r) => r[key]))})`,
    ratio(a, c),
    goal,
    met,
  ]);
};

const memRow = (name, of, goal) => {
  const a = med(app.map(of));
  const c = med(chrome.map(of));
  return row([name, `${mib(a)} MiB (${list(app.map(of), mib)})`, `${mib(c)} MiB (${list(chrome.map(of), mib)})`, ratio(a, c), ...goal]);
};

const processTable = (mem) =>
  [
    `| process | PSS |${paged ? ' PSS without other copies of the engine |' : ''} anonymous | file-backed | shared memory |`,
    `|---|---|${paged ? '---|' : ''}---|---|---|`,
    ...mem.procs.map((p) => row([p.name, mib(p.pss), ...(paged ? [mib(p.alone)] : []), mib(p.anon), mib(p.file), mib(p.shmem)])),
    row(['**all**', `**${mib(mem.pss)}**`, ...(paged ? [`**${mib(mem.alone)}**`] : []), mib(mem.anon), mib(mem.file), mib(mem.shmem)]),
  ].join('\n');

// System files by their name alone; the kernel's names as they are.
const shortKey = (key) => (key.startsWith('/usr/') ? key.split('/').pop() : key);
const mappingText = (m) => `\`${shortKey(m.key)}\` ${mib(m.kib)}${m.dirty >= 512 ? ` (own ${mib(m.dirty)})` : ''}`;

// A process's mappings by PSS (without other copies of the engine where
// known), each with the process's own written pages of it.
function mappingsOf(p) {
  if (!p.aloneMappings) return p.mappings;
  const dirty = new Map(p.mappings.map((m) => [m.key, m.dirty]));
  return p.aloneMappings.map((m) => ({ ...m, dirty: dirty.get(m.key) || 0 }));
}

const mappingLists = (mem, top, minKiB = 0) =>
  mem.procs
    .filter((p) => (p.alone ?? p.pss) >= minKiB)
    .map((p) => `- **${p.name}** (${mib(p.alone ?? p.pss)}): ${mappingsOf(p).slice(0, top).map(mappingText).join('; ')}`)
    .join('\n');

/** The mappings of all processes of `mem` added up, largest first. */
function allMappings(mem) {
  const sum = new Map();
  for (const p of mem.procs) {
    for (const m of p.mappings) {
      const t = sum.get(m.key) || { key: m.key, kib: 0, dirty: 0 };
      t.kib += m.kib;
      t.dirty += m.dirty;
      sum.set(m.key, t);
    }
  }
  return [...sum.values()].sort((a, b) => b.kib - a.kib);
}

// All processes of the tree: each page once when readable, else the PSS added up.
const allTogether = (mem) =>
  mem.once
    ? `- **all processes together, each resident page once** (${mib(mem.once.kib)}): ${mem.once.mappings.slice(0, TOP_MAPPINGS).map(mappingText).join('; ')}`
    : `- **all processes together** (${mib(mem.pss)}): ${allMappings(mem).slice(0, TOP_MAPPINGS).map(mappingText).join('; ')}`;

const view = (r) => `${r.view.width}×${r.view.height}, device pixel ratio ${r.view.dpr}`;
const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const tableRows = [
  timeRow('cold start to the login form drawn (median; runs)', 'login', 'app ≤ 0.5 × Chromium', status(goals.cold)),
  row(['… the same, absolute', `${ms(appLogin)} ms`, '', '', 'app ≤ 500 ms', status(goals.coldAbs)]),
  timeRow("… of which the driver's share: session request to the program's or browser's process start (10 ms steps)", 'spawn'),
  timeRow("… of which the start of the program or browser: process start to the entry page's navigation start", 'init'),
  timeRow("… of which the page's own share: navigation start to the login form drawn", 'page'),
  timeRow('cold start to the first contentful paint', 'fcp'),
  memRow(`memory: PSS of the whole process tree idle at the login form, ${IDLE_MS / 1000} s after it was drawn (median; runs, MiB)`, (r) => r.mem.pss, paged ? ['', ''] : ['app ≤ 0.5 × Chromium', status(goals.memory)]),
  row([`… other processes on the machine mapping the same engine (\`${APP_LIBRARY}\` / \`chromium\`) at the time (runs)`, list(app.map((r) => r.mem.others.length), String), list(chrome.map((r) => r.mem.others.length), String), '', '', '']),
  paged ? memRow('… the same PSS without those other processes: what it is when no other copy of the engine runs (median; runs, MiB)', goalOf, ['app ≤ 0.5 × Chromium', status(goals.memory)]) : row(['… without other copies of the engine: not readable (needs root)', '', '', '', '', '']),
  paged ? memRow('… each resident page of the tree counted once, nothing shared with any other process (median; runs, MiB)', (r) => r.mem.once.kib, ['', '']) : '',
  row(['… processes counted (median run)', `${appMem.procs.length}`, `${chromeMem.procs.length}`, '', '', '']),
  row(['stored session: start to the shell usable (median; runs)', restore ? `${ms(med(restore))} ms (${list(restore)})` : 'not measured (no backend)', 'not applicable (no host to keep a session)', '', '', '']),
].filter((r) => r !== '');

const md = `## Start-up and memory beside Chromium --app

The same interface bundle (\`ui-dist\` of the build), in the program from app://localhost and in a Chromium app
window (\`--app\`) from a static server on 127.0.0.1 with the program's content types and entry-page fallback.
Medians of ${RUNS} starts of each, alternating, after one warm-up start of each; a fresh private home or browser
profile for every start.

| measure | app | Chromium --app | app ÷ Chromium | goal | |
|---|---|---|---|---|---|
${tableRows.join('\n')}

${bundles.size === 1 ? '' : `**The bundles differ** (the program's and ui-dist's: ${[...bundles].join(' / ')}): ui-dist was built again after the program; rebuild the program and run again.\n\n`}Page area: app ${view(app[0])}; Chromium ${view(chrome[0])} (window ${chromeSize.width}×${chromeSize.height} with its
title bar). Clock: from the request that makes the driver start the program or the browser to the page's mark
taken two animation frames after the login form was committed, as in the interface frame part. The page in
Chromium has no desktop bridge (\`window.webkit\` ${chrome.some((r) => r.view.bridge) ? 'was there?!' : 'is missing'}): the login form draws all the same (the start-up update
check fails quietly), so no stand-in for the bridge was injected; the check above the table fails the part if the
form is missing or the page shows its no-host text. Chromium ${chrome[0].version}, started directly
(\`${chromium.CHROMIUM}\`, not through Debian's wrapper script) by chromedriver, with chromedriver's own switches
(automation, no background networking, no first-run), notifications allowed in advance as in the program's test
homes, \`--no-sandbox\` when running as root, GPU left to Chromium (its own software path under Xvfb). Counted for
Chromium: every process of that browser (browser, zygotes, gpu, renderers, utilities, crash handlers); for the app:
korvane-desktop and its WebKit processes. Neither count includes the drivers, the X server, the session bus or the
static server. PSS splits a page shared by several processes among all of them, on the whole machine: while
another WebKit program runs (other people's tests on a shared machine), the app's PSS falls by a quarter or more
without any change in the app. The memory goal is therefore judged on the PSS without the other processes that map
the same engine (each page's share split only among the remaining mappings, from /proc/PID/pagemap and
/proc/kpagecount), which is the PSS of a machine where no other copy of the engine runs. Counting each page once
instead would also charge the tree in full for what it shares with the X server (Mesa, LLVM) and the rest of the
desktop.

Memory of the median run per process (MiB):

App:

${processTable(appMem)}

Chromium --app:

${processTable(chromeMem)}

Where the app's memory goes: the largest mappings by PSS${paged ? ' without other copies of the engine' : ''} (MiB), grouped by mapped
file, \`[heap]\`, \`[anon]\` (unnamed anonymous memory) or the kernel's name for it; "own" is the process's own
written pages of it (Private_Dirty: a library's relocated data, heaps).

${allTogether(appMem)}
${mappingLists(appMem, TOP_MAPPINGS)}

For comparison, Chromium's processes of 5 MiB or more (top 8 mappings each):

${mappingLists(chromeMem, 8, 5 * 1024)}

Load average at the end: ${load}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
summaryRow(
  'cold start to the login form drawn, beside Chromium --app (medians)',
  `${ms(appLogin)} ms against ${ms(chromeLogin)} ms (${ratio(appLogin, chromeLogin)})`,
  'app ≤ 0.5 × Chromium',
  goals.cold,
);
summaryRow('cold start to the login form drawn (median)', `${ms(appLogin)} ms`, 'app ≤ 500 ms', goals.coldAbs);
summaryRow(
  `memory idle at the login form, ${paged ? 'PSS without other copies of the engine' : 'PSS'}, beside Chromium --app (medians)`,
  `${mib(appGoalMem)} MiB against ${mib(chromeGoalMem)} MiB (${ratio(appGoalMem, chromeGoalMem)})`,
  'app ≤ 0.5 × Chromium',
  goals.memory,
);
