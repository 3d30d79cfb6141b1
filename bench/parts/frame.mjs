// Measures the interface frame's start-up; run by bench/parts/frame.sh inside
// e2e/run.sh (virtual display, WebKitWebDriver, substitute backend).
// Writes a Markdown section to $OUT_MD and its summary rows to $OUT_ROWS.
//
// The clock starts when the driver is asked for a session (it then starts
// the program) and stops at the page's own marks, taken two animation frames
// after the screen was committed (wall-clock via performance.timeOrigin).
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';

import { privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, resetAccount, signInWithPin } from '../../e2e/lib/frame.mjs';
import { deleteSession, execute, newSession, waitFor } from '../../e2e/lib/webdriver.mjs';
import { summaryRow } from '../lib/rows.mjs';

const APP = process.env.KORVANE_APP;
const RUNS = 5;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Wall-clock times (ms) of the first entry of each mark, and of the first
// contentful paint.
async function pageMarks(session, names) {
  return execute(
    session,
    `const origin = performance.timeOrigin;
     const at = (e) => (e ? origin + e.startTime : null);
     const out = {origin, fcp: at(performance.getEntriesByName('first-contentful-paint')[0])};
     for (const n of arguments[0]) out[n] = at(performance.getEntriesByName(n)[0]);
     return out;`,
    [names],
  );
}

// Wall-clock start (ms, 10 ms steps) of the program running for `home`, found
// by its private HOME; null when it cannot be read.
function programStart(home) {
  const ticks = 100; // USER_HZ
  const boot = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'korvane-desktop') continue;
      if (!readFileSync(`/proc/${pid}/environ`, 'utf8').includes(`\0HOME=${home.home}\0`)) continue;
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return boot + (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) * 1000) / ticks;
    } catch {
      // gone meanwhile, or not ours
    }
  }
  return null;
}

/** Starts the program for `home` and waits for the mark `until`; answers the times. */
async function timedStart(home, until) {
  const t0 = Date.now();
  const session = await newSession(APP, [], home.env);
  try {
    const started = programStart(home);
    const marks = await waitFor(async () => {
      const m = await pageMarks(session, ['kr:login-painted', 'kr:shell-painted', 'kr:shell-ready']);
      return m[until] !== null && m;
    }, 20000, 20);
    return { t0, marks, spawn: started === null ? null : started - t0 };
  } finally {
    await deleteSession(session);
  }
}

async function coldStart() {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const { t0, marks, spawn } = await timedStart(privateHome('bench-cold'), 'kr:login-painted');
    runs.push({
      login: marks['kr:login-painted'] - t0,
      fcp: marks.fcp === null ? null : marks.fcp - t0,
      page: marks['kr:login-painted'] - marks.origin,
      spawn,
    });
  }
  return runs;
}

async function restorePath() {
  const account = DEMO.manager;
  resetAccount(account.username);
  const home = privateHome('bench-restore');
  const first = await newSession(APP, [], home.env);
  try {
    await signInWithPin(first, account, '8080');
  } finally {
    await deleteSession(first);
  }
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const { t0, marks } = await timedStart(home, 'kr:shell-ready');
    runs.push({
      painted: marks['kr:shell-painted'] - t0,
      ready: marks['kr:shell-ready'] - t0,
      page: marks['kr:shell-ready'] - marks.origin,
    });
  }
  return runs;
}

// One throw-away start first, so that the first measured run does not pay for
// loading the program and its libraries from disk.
await timedStart(privateHome('bench-warm'), 'kr:login-painted');
const cold = await coldStart();
const restore = await restorePath();

const ms = (x) => (x === null || Number.isNaN(x) ? '—' : `${Math.round(x)}`);
const list = (xs) => xs.map(ms).join(', ');
const coldMedian = median(cold.map((r) => r.login));
const fcp = cold.map((r) => r.fcp).filter((x) => x !== null);
const spawn = cold.map((r) => r.spawn).filter((x) => x !== null);
const md = `## Interface frame start-up

| measure | result (median of ${RUNS}) | runs | goal | |
|---|---|---|---|---|
| cold start to the login form drawn | ${ms(coldMedian)} ms | ${list(cold.map((r) => r.login))} ms | ≤ 350 ms | ${coldMedian <= 350 ? 'met' : 'NOT met'} |
| … of which the page's own share: navigation start to the login form drawn | ${ms(median(cold.map((r) => r.page)))} ms | ${list(cold.map((r) => r.page))} ms | | |
| cold start to the first contentful paint (the login form) | ${fcp.length ? `${ms(median(fcp))} ms` : 'not reported'} | ${list(cold.map((r) => r.fcp))} ms | | |
| stored session: start to the shell drawn (under the loading lock dialog) | ${ms(median(restore.map((r) => r.painted)))} ms | ${list(restore.map((r) => r.painted))} ms | | |
| stored session: start to the shell usable (session restored, PIN status loaded) | ${ms(median(restore.map((r) => r.ready)))} ms | ${list(restore.map((r) => r.ready))} ms | | |
| … of which the page's own share: navigation start to the shell usable | ${ms(median(restore.map((r) => r.page)))} ms | ${list(restore.map((r) => r.page))} ms | | |

Clock: from the request that makes WebKitWebDriver start the program to the page's marks taken two animation
frames after the screen was committed (so the frame showing it has been painted); fresh private home for each cold
start, one warm-up start before. Of that, the driver's own share (request to the program's process start, read from
/proc in 10 ms steps) was ${spawn.length ? `${ms(median(spawn))} ms (median)` : 'not readable'}; the rest before the page's share is the
program and the WebKit processes starting up to the navigation of the entry page. The restore path calls the substitute backend on this machine (\`/auth/me\`, then the
PIN status). Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
summaryRow('cold start to the login form drawn (median)', `${ms(coldMedian)} ms`, '≤ 350 ms', coldMedian <= 350);
summaryRow('stored session: start to the shell usable (median)', `${ms(median(restore.map((r) => r.ready)))} ms`);
