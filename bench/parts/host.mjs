// Measures the desktop host; run by bench/parts/host.sh inside e2e/run.sh
// (virtual display, WebKitWebDriver). Writes a Markdown section to $OUT_MD
// and its goals' rows to $OUT_ROWS.
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';

import { closeApp, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { executeAsync } from '../../e2e/lib/webdriver.mjs';
import { summaryRow } from '../lib/rows.mjs';

const APP = process.env.KORVANE_APP;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// (a) 1,000 sequential app_version calls timed inside the page, and as many
// on a channel the host answers with null at once (automation builds only):
// WebKit's own round trip, with none of our work. The two are interleaved in
// blocks. The page's clock is coarse (WebKit rounds performance.now() to
// whole milliseconds), so each block of 10 calls gives the mean of its calls
// at 0.1 ms resolution; the percentiles are over those blocks.
async function bridgeRoundTrip() {
  const s = await openApp(privateHome('bench-bridge'));
  try {
    const r = await executeAsync(
      s,
      `const done = arguments[0];
       const kr = window.webkit.messageHandlers.kr;
       const floor = window.webkit.messageHandlers.krfloor;
       const call = () => kr.postMessage({cmd: 'app_version', args: {}});
       const bare = () => floor.postMessage({cmd: 'app_version', args: {}});
       (async () => {
         for (let i = 0; i < 50; i++) { await call(); await bare(); }
         const res = { ours: { blocks: [], single: [], total: 0 }, floor: { blocks: [], single: [], total: 0 } };
         for (let b = 0; b < 200; b++) {
           const [name, fn] = b % 2 === 0 ? ['ours', call] : ['floor', bare];
           const t0 = performance.now();
           for (let i = 0; i < 10; i++) {
             const c0 = performance.now();
             const v = await fn();
             if (name === 'ours' && (typeof v !== 'object' || v === null)) throw new Error('app_version answered ' + JSON.stringify(v));
             res[name].single.push(performance.now() - c0);
           }
           const t = performance.now() - t0;
           res[name].blocks.push(t / 10);
           res[name].total += t;
         }
         done(res);
       })().catch((e) => done(String(e)));`,
    );
    if (typeof r !== 'object') throw new Error(`bridge benchmark failed: ${r}`);
    const figures = (x) => {
      const blocks = [...x.blocks].sort((a, b) => a - b);
      const single = [...x.single].sort((a, b) => a - b);
      return {
        p50: quantile(blocks, 0.5),
        p99: quantile(blocks, 0.99),
        mean: x.total / 1000,
        singleP99: quantile(single, 0.99),
        singleMax: single[single.length - 1],
      };
    };
    return { ours: figures(r.ours), floor: figures(r.floor) };
  } finally {
    await closeApp(s);
  }
}

// Starts the app directly; resolves with {child, paintedAt, startedAt} at first paint.
function startApp(home) {
  return new Promise((resolve, reject) => {
    const startedAt = Date.now();
    const child = spawn(APP, [], {
      env: { ...process.env, ...home.env, KORVANE_REPORT_FIRST_PAINT: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let err = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`no first paint in 20 s: ${err}`));
    }, 20000);
    child.stderr.on('data', (d) => {
      err += d;
      const m = /first-paint (\d+)/.exec(err);
      if (m) {
        clearTimeout(timer);
        resolve({ child, startedAt, paintedAt: Number(m[1]) });
      }
    });
    child.on('error', reject);
  });
}

async function stopApp(child) {
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(5000).then(() => child.kill('SIGKILL'))]);
  await exited;
}

// (b) process start to the entry page's first paint, median of 5.
async function coldStart() {
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const { child, startedAt, paintedAt } = await startApp(privateHome('bench-start'));
    runs.push(paintedAt - startedAt);
    await stopApp(child);
  }
  const sorted = [...runs].sort((a, b) => a - b);
  return { median: sorted[2], runs };
}

function children() {
  const byParent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return byParent;
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// (c) PSS of the app and all its descendants, idle on the entry page.
async function memory() {
  const { child } = await startApp(privateHome('bench-memory'));
  try {
    await sleep(3000);
    const byParent = children();
    const tree = [];
    const walk = (pid) => {
      tree.push(pid);
      for (const c of byParent.get(pid) || []) walk(c);
    };
    walk(child.pid);
    const parts = tree.map((pid) => {
      let comm = '?';
      try {
        comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      } catch {
        // gone meanwhile
      }
      return { pid, comm, kib: pssKiB(pid) };
    });
    return { totalMiB: parts.reduce((a, p) => a + p.kib, 0) / 1024, parts };
  } finally {
    await stopApp(child);
  }
}

const bridge = await bridgeRoundTrip();
const start = await coldStart();
const mem = await memory();

const goals = {
  bridge: bridge.ours.p50 <= 0.15 && bridge.ours.p99 <= 0.5,
  start: start.median <= 300,
  memory: mem.totalMiB <= 200,
};
const ok = (cond) => (cond ? 'met' : 'NOT met');
const trip = (x) =>
  `p50 ${x.p50.toFixed(2)} ms, p99 ${x.p99.toFixed(2)} ms (of 10-call block means); mean ${x.mean.toFixed(3)} ms; single calls p99 ${x.singleP99.toFixed(0)} ms, max ${x.singleMax.toFixed(0)} ms (1 ms clock)`;
const md = `## Desktop host

| measure | result | goal | |
|---|---|---|---|
| bridge round trip, \`app_version\` from the page, 1,000 sequential calls | ${trip(bridge.ours)} | p50 ≤ 0.15 ms, p99 ≤ 0.5 ms | ${ok(goals.bridge)} |
| … WebKit's own round trip: a channel the host answers with null at once, 1,000 calls interleaved with the above | ${trip(bridge.floor)} | | |
| … our share: the difference of the means | ${((bridge.ours.mean - bridge.floor.mean) * 1000).toFixed(0)} µs | | |
| cold start, process start to first paint of the entry page (median of 5) | ${start.median} ms (runs: ${start.runs.join(', ')} ms) | ≤ 300 ms | ${ok(goals.start)} |
| memory, PSS of the process tree idle on the entry page | ${mem.totalMiB.toFixed(1)} MiB | ≤ 200 MiB | ${ok(goals.memory)} |

Process tree: ${mem.parts.map((p) => `${p.comm} ${(p.kib / 1024).toFixed(1)} MiB`).join('; ')}.
Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.
Measured under Xvfb with the dev build; the app sets WEBKIT_DISABLE_COMPOSITING_MODE=1 itself.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
summaryRow(
  'bridge round trip, `app_version` from the page (10-call block means)',
  `p50 ${bridge.ours.p50.toFixed(2)} ms, p99 ${bridge.ours.p99.toFixed(2)} ms`,
  'p50 ≤ 0.15 ms, p99 ≤ 0.5 ms',
  goals.bridge,
);
summaryRow('cold start, process start to first paint of the entry page (median)', `${start.median} ms`, '≤ 300 ms', goals.start);
summaryRow('memory, PSS of the process tree idle on the entry page', `${mem.totalMiB.toFixed(1)} MiB`, '≤ 200 MiB', goals.memory);
