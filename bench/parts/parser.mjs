// The order text parser (ui/orders/parser) in Node on one core: throughput
// over the chat messages of its table test, the time of one 300-character
// message, and of a 20,000-character paste (a whole chat log, and texts
// shaped to make a careless pattern backtrack). Run by bench/parts/parser.sh;
// writes a Markdown section to $OUT_MD and its goals' rows to $OUT_ROWS.
//
// The TypeScript sources are bundled in memory with the esbuild that the
// interface's build already installs, so what runs is the parser as written.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

import { goalTable, median } from '../lib/report.mjs';
import { summaryRow } from '../lib/rows.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const UI = join(ROOT, 'ui');
const esbuild = createRequire(join(UI, 'package.json'))('esbuild');

const bundle = esbuild.buildSync({
  stdin: {
    contents: `export { parseOrderText } from './orders/parser/index.ts';
               export { PARSE_CASES, TODAY } from './orders/parser/parse.cases.ts';`,
    resolveDir: UI,
    loader: 'ts',
  },
  bundle: true,
  format: 'esm',
  platform: 'neutral',
  target: 'node18',
  write: false,
});
const { parseOrderText, PARSE_CASES, TODAY } = await import(
  `data:text/javascript;base64,${Buffer.from(bundle.outputFiles[0].text).toString('base64')}`
);

const GOAL_TEXTS_PER_S = 5000;
const GOAL_MESSAGE_MS = 0.2;
const GOAL_PASTE_MS = 20;

const texts = PARSE_CASES.map((c) => c.text).filter((t) => t.length > 0);
const codePoints = (s) => [...s];
const sizes = texts.map((t) => codePoints(t).length);
/** The table's messages one after another, from the given one, cut to `size` code points. */
function chatLog(size, from = 0, separator = '\n') {
  const out = [];
  let count = 0;
  for (let i = from; count < size; i++) {
    const piece = codePoints(texts[i % texts.length] + separator);
    out.push(...piece);
    count += piece.length;
  }
  return out.slice(0, size).join('');
}

// Results go somewhere the optimiser cannot drop.
let sink = 0;
const parse = (text) => {
  sink += parseOrderText(text, TODAY).summary.length;
};

/** Mean ms of one parse of `text`, over `reps` parses. */
function timeEach(text, reps) {
  const t0 = performance.now();
  for (let i = 0; i < reps; i++) parse(text);
  return (performance.now() - t0) / reps;
}

// Warm-up: let the engine compile the patterns and the parser's code.
for (let i = 0; i < 3000; i++) parse(texts[i % texts.length]);

// (a) Throughput over the table's texts: rounds of about one second.
const rounds = [];
for (let r = 0; r < 5; r++) {
  let n = 0;
  const t0 = performance.now();
  while (performance.now() - t0 < 1000) {
    for (const t of texts) parse(t);
    n += texts.length;
  }
  rounds.push((n * 1000) / (performance.now() - t0));
}
const throughput = median(rounds);

// (b) 300-character messages: 40 different cuts of the chat log, each timed
// over 200 parses (the clock is finer than one parse, but not by much).
const messages = Array.from({ length: 40 }, (_, i) => chatLog(300, i, i % 2 ? '\n' : ' '));
const messageMs = messages.map((m) => timeEach(m, 200));

// (c) 20,000-character pastes, each timed 15 times (one parse per timing).
const PASTE = 20000;
const pastes = [
  ['a chat log pasted whole (table messages, one per line)', chatLog(PASTE)],
  ['the same log on one line', chatLog(PASTE, 0, ' ')],
  ['digits only', '1'.repeat(PASTE)],
  ['Chinese characters without a space', '上海到广州钢材'.repeat(PASTE / 7).slice(0, PASTE)],
  ['"1.1.1.…" (numbers after numbers)', '1.'.repeat(PASTE / 2)],
  ['labels without values ("运费：" repeated in free text)', `x${'运费：'.repeat(PASTE / 3)}`.slice(0, PASTE)],
  ['one place after another ("上海—" repeated)', '上海—'.repeat(PASTE / 3).slice(0, PASTE)],
];
const pasteRuns = pastes.map(([name, text]) => {
  parse(text);
  return [name, Array.from({ length: 15 }, () => timeEach(text, 1))];
});

const fixed = (x, d) => x.toFixed(d);
const messageMedian = median(messageMs);
summaryRow(
  "texts per second over the table's messages (median of 5 one-second rounds)",
  `${Math.round(throughput)}`,
  `≥ ${GOAL_TEXTS_PER_S}`,
  throughput >= GOAL_TEXTS_PER_S,
);
summaryRow(
  'one 300-character message (median of 40)',
  `${fixed(messageMedian, 3)} ms`,
  `≤ ${GOAL_MESSAGE_MS} ms`,
  messageMedian <= GOAL_MESSAGE_MS,
);
const { row, missed } = goalTable('20,000-character paste: ');
const lines = [
  '## Order text parser',
  '',
  `Node ${process.version} on one core. The parser of the self-entered order dialog over the ${texts.length} chat`,
  `messages of its table test (templates, spoken, slashed, labelled and mixed texts, ${Math.min(...sizes)} to`,
  `${Math.max(...sizes)} characters).`,
  '',
  '| measure | value | goal | |',
  '|---|---|---|---|',
  `| texts per second over the table's messages (median of 5 one-second rounds: ${rounds
    .map((x) => Math.round(x))
    .join(', ')}) | ${Math.round(throughput)} | ≥ ${GOAL_TEXTS_PER_S} | ${
    throughput >= GOAL_TEXTS_PER_S ? 'met' : 'NOT met'
  } |`,
  `| one 300-character message: median of 40 messages (each the mean of 200 parses); slowest | ${fixed(
    messageMedian,
    3,
  )} ms; ${fixed(Math.max(...messageMs), 3)} ms | ≤ ${GOAL_MESSAGE_MS} ms | ${
    messageMedian <= GOAL_MESSAGE_MS ? 'met' : 'NOT met'
  } |`,
  '',
  `Pastes of ${PASTE.toLocaleString('en')} characters, 15 parses each:`,
  '',
  '| paste | median | runs (ms) | goal | |',
  '|---|---|---|---|---|',
  ...pasteRuns.map(([name, runs]) => row(name, runs, GOAL_PASTE_MS)),
  '',
  `Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.`,
  '',
];
if (throughput < GOAL_TEXTS_PER_S) missed.push('throughput');
if (messageMedian > GOAL_MESSAGE_MS) missed.push('300-character message');
lines.push(missed.length ? `Result: FAIL (${missed.join('; ')}).` : 'Result: pass.', '');
writeFileSync(process.env.OUT_MD || '/dev/stdout', lines.join('\n'));
if (sink < 0) console.log(sink);
process.exitCode = missed.length ? 1 : 0;
