// Where a cold start's time goes: the program started directly (fresh private
// home each time, one warm-up start first), its own start-up marks, the
// moments its WebKit processes appear, and the page's timeline up to the
// drawn login form. Run by bench/parts/timeline.sh inside e2e/run.sh.
// Writes a Markdown section to $OUT_MD and one summary row to $OUT_ROWS.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';

import { privateHome } from '../../e2e/lib/app.mjs';
import { summaryRow } from '../lib/rows.mjs';

const APP = process.env.KORVANE_APP;
const RUNS = 5;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Children of `pid` with their command names, from the kernel's list of each
// of its threads' children (cheap enough to poll every 2 ms beside a start).
function childrenOf(pid) {
  const out = [];
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const tid of tasks) {
    let kids = '';
    try {
      kids = readFileSync(`/proc/${pid}/task/${tid}/children`, 'utf8');
    } catch {
      continue; // the thread ended meanwhile
    }
    for (const child of kids.split(' ').filter(Boolean)) {
      try {
        out.push({ pid: Number(child), comm: readFileSync(`/proc/${child}/comm`, 'utf8').trim() });
      } catch {
        // gone meanwhile
      }
    }
  }
  return out;
}

// One start: resolves with [{at (ms after the spawn), what}] once the page's timeline arrived.
function oneStart(home) {
  return new Promise((resolve, reject) => {
    const t0 = Date.now();
    const child = spawn(APP, [], {
      env: { ...process.env, ...home.env, KORVANE_REPORT_FIRST_PAINT: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    const events = [];
    const seen = new Set();
    let err = '';
    let done = false;
    const poll = setInterval(() => {
      for (const c of childrenOf(child.pid)) {
        if (seen.has(c.pid) || !c.comm.startsWith('WebKit')) continue;
        seen.add(c.pid);
        events.push({ at: Date.now() - t0, what: `${c.comm.replace(/Proces?s?$/, 'Process')} seen (polled every 2 ms)` });
      }
    }, 2);
    const finish = (error) => {
      if (done) return;
      done = true;
      clearInterval(poll);
      clearTimeout(timer);
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      Promise.race([exited, sleep(5000).then(() => child.kill('SIGKILL'))]).then(() =>
        error ? reject(error) : resolve(events),
      );
    };
    const timer = setTimeout(() => finish(new Error(`no page timeline in 20 s: ${err}`)), 20000);
    child.stderr.on('data', (d) => {
      err += d;
      const lines = err.split('\n');
      err = lines.pop();
      for (const line of lines) {
        const mark = /^startup-mark (\d+) (.*)$/.exec(line);
        if (mark) events.push({ at: Number(mark[1]) - t0, what: `host: ${mark[2]}` });
        const page = /^page-timeline (.*)$/.exec(line);
        if (page) {
          for (const [what, at] of Object.entries(JSON.parse(page[1]))) {
            if (typeof at === 'number' && what !== 'painted') events.push({ at: at - t0, what: `page: ${what}` });
          }
          finish();
        }
      }
    });
    child.on('error', (e) => finish(e));
  });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

await oneStart(privateHome('timeline-warm'));
const byWhat = new Map();
for (let i = 0; i < RUNS; i++) {
  for (const { at, what } of await oneStart(privateHome(`timeline-${i}`))) {
    if (!byWhat.has(what)) byWhat.set(what, []);
    byWhat.get(what).push(at);
  }
  await sleep(500);
}
const rows = [...byWhat.entries()]
  .map(([what, ats]) => ({ what, med: median(ats), ats }))
  .sort((a, b) => a.med - b.med);

const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
writeFileSync(
  process.env.OUT_MD,
  `## Start-up timeline

The program started directly (not through the driver), a fresh private home each time, one warm-up start
before; ${RUNS} starts. Clock zero: the spawn. The program's own marks ("host:") are printed on request by automation
builds; the WebKit processes are seen by polling the program's children in /proc every 2 ms (so up to a few ms late); the page's entries
("page:") are its navigation and paint timing and its own marks, in wall-clock time (the navigation's time origin
is when the web process began the entry page). No substitute backend: the login form.

| ms after the spawn (median) | runs | event |
|---|---|---|
${rows.map((r) => `| ${Math.round(r.med)} | ${r.ats.map((x) => Math.round(x)).join(', ')} | ${r.what} |`).join('\n')}

Load average at the end: ${load}.

`,
);
const login = rows.find((r) => r.what === 'page: kr:login-painted');
summaryRow('spawn to the login form drawn (median)', login ? `${Math.round(login.med)} ms` : 'no mark');
