// The handbook's search (ui/leads/knowledge) in Node on one core: the time of
// one `searchKnowledgeBase` call on the real handbook for queries of one to
// four characters, the lengths a keystroke produces while someone types. Run
// by bench/parts/knowledge.sh; writes a Markdown section to $OUT_MD and its
// goals' rows to $OUT_ROWS.
//
// The TypeScript sources are bundled in memory with the esbuild that the
// interface's build already installs, so what runs is the search as written,
// over the handbook as compiled (its price figures come from the orders
// module, whose views come along; their style sheets are left out).
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

import { median } from '../lib/report.mjs';
import { summaryRow } from '../lib/rows.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const UI = join(ROOT, 'ui');
const esbuild = createRequire(join(UI, 'package.json'))('esbuild');

const bundle = esbuild.buildSync({
  stdin: {
    contents: `export { searchKnowledgeBase } from './leads/knowledge/model.ts';`,
    resolveDir: UI,
    loader: 'ts',
  },
  bundle: true,
  format: 'esm',
  platform: 'node',
  target: 'node18',
  loader: { '.css': 'empty', '.png': 'empty', '.svg': 'empty' },
  define: { 'process.env.NODE_ENV': '"production"' },
  write: false,
});
const { searchKnowledgeBase } = await import(
  `data:text/javascript;base64,${Buffer.from(bundle.outputFiles[0].text).toString('base64')}`
);

const GOAL_MS = 0.5;

// What people type: single characters, the intro's suggestions, truck
// lengths, module titles in the making, and words the handbook lacks (a
// miss walks every section to the end).
const QUERIES = [
  ['车', '价', '押', '布', 'x'],
  ['押车', '雨布', '绿通', '零担', '到付', '车型', '尾板', '冷藏', '没词'],
  ['9.6', '4.2', '6.8', '车型速', '冷藏车', '不存在'],
  ['车型速查', '13.7', '11.7', '确认文案', '运价怎么', '查无此词'],
];

// Results go somewhere the optimiser cannot drop.
let sink = 0;
const search = (q) => {
  sink += searchKnowledgeBase(q).length;
};

/** Mean ms of one search for `q`, over `reps` searches. */
function timeEach(q, reps) {
  const t0 = performance.now();
  for (let i = 0; i < reps; i++) search(q);
  return (performance.now() - t0) / reps;
}

// The first search joins every section's text once; it is timed on its own.
const t0 = performance.now();
search('押车');
const firstMs = performance.now() - t0;

// Warm-up: let the engine compile the search.
for (let i = 0; i < 2000; i++) search(QUERIES[i % 4][i % QUERIES[i % 4].length]);

// Each query timed 15 times, each time the mean of 200 searches (one search
// is shorter than the clock is fine).
const runs = QUERIES.map((queries) =>
  queries.map((q) => [q, Array.from({ length: 15 }, () => timeEach(q, 200))]),
);

// One search takes microseconds: the figures are written in them, the goal too.
const us = (ms) => (ms * 1000).toFixed(1);
const missed = [];
const perLength = runs.map((group, i) => {
  const medians = group.map(([, xs]) => median(xs));
  const name = `${i + 1} character${i ? 's' : ''}`;
  const met = median(medians) <= GOAL_MS;
  if (!met) missed.push(name);
  summaryRow(`one search, queries of ${name} (median per query)`, `${us(median(medians))} µs`, `≤ ${GOAL_MS * 1000} µs`, met);
  return `| ${name}: ${group.map(([q]) => `「${q}」`).join(' ')} | ${us(median(medians))} µs | ${medians
    .map(us)
    .join(', ')} | ≤ ${GOAL_MS * 1000} µs | ${met ? 'met' : 'NOT met'} |`;
});

const lines = [
  '## Knowledge base search',
  '',
  `Node ${process.version} on one core. \`searchKnowledgeBase\` over the compiled handbook (7 modules, 45 sections);`,
  'each figure is one query\'s median of 15 timings, each the mean of 200 searches; a row\'s median is over its queries.',
  '',
  '| queries | median | per query (µs) | goal | |',
  '|---|---|---|---|---|',
  ...perLength,
  '',
  `The first search of the page, which also joins every section's searchable text: ${firstMs.toFixed(2)} ms.`,
  '',
  `Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.`,
  '',
];
lines.push(missed.length ? `Result: FAIL (${missed.join('; ')}).` : 'Result: pass.', '');
writeFileSync(process.env.OUT_MD || '/dev/stdout', lines.join('\n'));
if (sink < 0) console.log(sink);
process.exitCode = missed.length ? 1 : 0;
