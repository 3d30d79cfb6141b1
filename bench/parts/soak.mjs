// Memory over a long session: the program signed in as a sales employee,
// the orders view and the leads view (its list of shipper leads) opened in
// turn: WARM_UP_MINUTES unmeasured, then SOAK_MINUTES (default 10) with the
// memory of its process tree sampled every 15 s. Run by bench/parts/soak.sh
// inside e2e/run.sh (virtual display, WebKitWebDriver, substitute backend).
// Writes a Markdown section to $OUT_MD and its goal's row to $OUT_ROWS; the
// same section with every sample goes to $OUT_SOAK_MD, when set (the series
// of runs in bench/SOAK.md), else into $OUT_MD as well.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { DEMO, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { leadsSettled, resetLeads } from '../../e2e/lib/leads.mjs';
import { listSettled, openModule, resetOrders } from '../../e2e/lib/orders.mjs';
import { click, execute } from '../../e2e/lib/webdriver.mjs';
import {
  findProcess,
  programName,
  programProcesses,
  pss,
  pssByMapping,
  withoutOtherEngines,
} from '../lib/procmem.mjs';
import { summaryRow } from '../lib/rows.mjs';

const MINUTES = Number(process.env.SOAK_MINUTES || 10);
const SAMPLE_MS = 15000;
// The web process's first full collection comes a minute or two into the
// switching; until then its memory holds garbage of the warm-up, which would
// read as growth against a later, collected sample.
const WARM_UP_MINUTES = Number(process.env.SOAK_WARM_UP_MINUTES || 2);
// Growth compares the medians of the first and the last WINDOW_S of samples:
// wide enough that one sample taken just before a collection does not decide it.
const WINDOW_S = 120;
const SWITCH_MS = 5000; // one view, then the other, every 5 s
const GROWTH_GOAL_MIB = 5;
const ENGINE = 'libwebkit2gtk-4.1.so';

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const loadAtStart = loadAverage();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mib = (kib) => kib / 1024;

/** The middle value; the mean of the two middle ones for an even count. */
const midValue = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const h = Math.floor(s.length / 2);
  return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
};

/**
 * The program's memory now: PSS in all and per process (and per mapping),
 * without other WebKit programs when readable; and the page's element count.
 */
async function sample(root, marker, at) {
  const nodes = await execute(s, "return document.getElementsByTagName('*').length;");
  const pids = programProcesses({ roots: [root], entry: marker });
  const procs = pids.map((pid) => ({ name: programName(pid) || '?', kib: pss(pid).pss }));
  const { others, figures: paged } = withoutOtherEngines(pids, ENGINE);
  return {
    at,
    pss: procs.reduce((a, p) => a + p.kib, 0),
    alone: paged ? paged.alone : null,
    perProcess: new Map(pids.map((pid, i) => [procs[i].name, paged ? paged.perProcess.get(pid).kib : procs[i].kib])),
    mappings: new Map(
      pids.map((pid, i) => [procs[i].name, paged ? paged.perProcess.get(pid).mappings : pssByMapping(pid)]),
    ),
    others: others.length,
    nodes,
  };
}

const account = DEMO.sales;
resetAccount(account.username);
resetOrders(account.username);
resetLeads(account.username);

const home = privateHome('bench-soak');
const marker = `HOME=${home.home}`;
const s = await openApp(home);
const samples = [];
let switches = 0;
try {
  await signInWithPin(s, account, '1357');
  const root = findProcess('korvane-desktop', marker);
  if (root === null) throw new Error('the program was not found in /proc');
  const openView = async (orders) => {
    if (orders) {
      await openModule(s, '订单');
      await waitElement(s, '.orders-view');
      await listSettled(s);
    } else {
      // The rail's leads entry opens on the claim feed; then its own list.
      await openModule(s, '货主线索');
      await click(s, await waitElement(s, '.leads-view .subnav button', '货主线索'));
      await leadsSettled(s);
    }
  };
  let orders = true;
  /** Opens the other view; answers when the next switch is due. */
  const switchView = async () => {
    const due = Date.now() + SWITCH_MS;
    await openView(orders);
    orders = !orders;
    return due;
  };
  // First loads (code, caches) and the garbage before the first full
  // collection are not growth: the same switching, unmeasured, first.
  const warmEnd = Date.now() + WARM_UP_MINUTES * 60000;
  while (Date.now() < warmEnd) await sleep(Math.max(0, (await switchView()) - Date.now()));
  const start = Date.now();
  const end = start + MINUTES * 60000;
  let nextSample = start;
  while (Date.now() <= end) {
    if (Date.now() >= nextSample) {
      samples.push(await sample(root, marker, (Date.now() - start) / 1000));
      nextSample += SAMPLE_MS;
    }
    const due = await switchView();
    switches++;
    await sleep(Math.max(0, Math.min(due, nextSample) - Date.now()));
  }
  samples.push(await sample(root, marker, (Date.now() - start) / 1000));
} finally {
  await closeApp(s);
}

// ---- Report ----

const paged = samples.every((x) => x.alone !== null);
const figure = (x) => (paged ? x.alone : x.pss);
const total = samples[samples.length - 1].at;
const firstWindow = samples.filter((x) => x.at <= WINDOW_S);
const lastWindow = samples.filter((x) => x.at >= total - WINDOW_S);
const growthOf = (of) => midValue(lastWindow.map(of)) - midValue(firstWindow.map(of));
const growth = mib(growthOf(figure));

/** The least-squares line through the samples: its rise over the whole run, in MiB. */
const trendOf = (of) => {
  const xs = samples.map((x) => x.at);
  const ys = samples.map((x) => mib(of(x)));
  const mx = xs.reduce((a, b) => a + b, 0) / xs.length;
  const my = ys.reduce((a, b) => a + b, 0) / ys.length;
  let sxy = 0;
  let sxx = 0;
  xs.forEach((x, i) => {
    sxy += (x - mx) * (ys[i] - my);
    sxx += (x - mx) * (x - mx);
  });
  return sxx === 0 ? 0 : (sxy / sxx) * total;
};
const names = [...new Set(samples.flatMap((x) => [...x.perProcess.keys()]))];

// Where the growth is: the mappings of the process that grew most, first
// sample against the last.
const grower = names
  .map((n) => ({ n, g: growthOf((x) => x.perProcess.get(n) || 0) }))
  .sort((a, b) => b.g - a.g)[0].n;
const byKey = (x) => new Map((x.mappings.get(grower) || []).map((m) => [m.key, m.kib]));
const before = byKey(samples[0]);
const after = byKey(samples[samples.length - 1]);
const grown = [...new Set([...before.keys(), ...after.keys()])]
  .map((key) => ({ key, d: (after.get(key) || 0) - (before.get(key) || 0) }))
  .sort((a, b) => Math.abs(b.d) - Math.abs(a.d))
  .slice(0, 6);
const shortKey = (key) => (key.startsWith('/usr/') ? key.split('/').pop() : key);

const head = `## Memory over a long session

The program signed in as ${account.name} (${account.username}) against the substitute backend, the orders view and
the leads view (its shipper-leads list) opened in turn every ${SWITCH_MS / 1000} s for ${MINUTES} min (${switches} switches), each time waiting
until its list had settled, after ${WARM_UP_MINUTES} min of the same switching unmeasured (the web process's first full
collection falls in it); the memory of its whole process tree sampled every ${SAMPLE_MS / 1000} s.
${paged ? `Figure: PSS without the other WebKit programs on the machine (see the start-up part); raw PSS beside it.` : 'Figure: PSS (page frames not readable: not root).'}

| measure | result | goal | |
|---|---|---|---|
| growth: median of the last ${WINDOW_S / 60} min of samples − median of the first ${WINDOW_S / 60} min | ${growth.toFixed(1)} MiB (${mib(midValue(firstWindow.map(figure))).toFixed(1)} → ${mib(midValue(lastWindow.map(figure))).toFixed(1)} MiB) | ≤ ${GROWTH_GOAL_MIB} MiB | ${growth <= GROWTH_GOAL_MIB ? 'met' : 'NOT met'} |
| … the least-squares line through all samples, its rise over the run | ${trendOf(figure).toFixed(1)} MiB | | |
| … raw PSS, the same way | ${mib(growthOf((x) => x.pss)).toFixed(1)} MiB | | |
${names.map((n) => `| … ${n} | ${mib(growthOf((x) => x.perProcess.get(n) || 0)).toFixed(1)} MiB | | |`).join('\n')}

Changes in ${grower} from the first sample to the last, largest first: ${grown
  .map((g) => `\`${shortKey(g.key)}\` ${g.d >= 0 ? '+' : ''}${mib(g.d).toFixed(1)}`)
  .join('; ')}. Elements in the page: ${samples[0].nodes} at the first sample, ${samples[samples.length - 1].nodes} at the last.
`;
const sampleTable = `| time | ${paged ? 'PSS without other WebKit programs' : 'PSS'} | raw PSS | ${names.join(' | ')} | other WebKit processes | elements in the page |
|---|---|---|${names.map(() => '---|').join('')}---|---|
${samples
  .map(
    (x) =>
      `| ${Math.round(x.at)} s | ${mib(figure(x)).toFixed(1)} | ${mib(x.pss).toFixed(1)} | ${names
        .map((n) => mib(x.perProcess.get(n) || 0).toFixed(1))
        .join(' | ')} | ${x.others} | ${x.nodes} |`,
  )
  .join('\n')}

MiB throughout.`;
const load = `Load average at the start: ${loadAtStart}; at the end: ${loadAverage()}.`;
const soakMd = process.env.OUT_SOAK_MD;
if (soakMd) {
  writeFileSync(soakMd, `${head}\n${sampleTable}\n\n${load}\n`);
  writeFileSync(process.env.OUT_MD || '/dev/stdout', `${head}\nEvery sample: bench/SOAK.md.\n\n${load}\n`);
} else {
  writeFileSync(process.env.OUT_MD || '/dev/stdout', `${head}\n${sampleTable}\n\n${load}\n`);
}
summaryRow(
  `growth of the process tree's memory over ${MINUTES} min of switching (last ${WINDOW_S / 60} min against the first)`,
  `${growth.toFixed(1)} MiB`,
  `≤ ${GROWTH_GOAL_MIB} MiB`,
  growth <= GROWTH_GOAL_MIB,
);
