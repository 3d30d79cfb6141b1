// bench/RESULTS.md and the records it is written from. The last run of each
// part is kept in bench/results/: <part>.json (when and on which commit it
// ran, its result and its summary rows) and <part>.md (its Markdown section).
// A run of one part replaces that part's two files only; RESULTS.md is then
// written afresh from all of them: a header with each part's run, one summary
// table of every part's figures, and each part's section once. A part that
// ends before writing anything keeps its last figures, marked as such. The
// soak part's every run, each sample with it, goes to the top of
// bench/SOAK.md as well.
//
//   node bench/lib/results.mjs record PART --exit N --at TEXT --commit TEXT --load TEXT --machine TEXT
//   node bench/lib/results.mjs write
//
// `record` reads what the part left in bench/out/ (PART.md, PART.rows and,
// from the soak part, PART.soak.md).
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { parseRows } from './rows.mjs';

const BENCH = join(dirname(fileURLToPath(import.meta.url)), '..');
const PARTS = join(BENCH, 'parts');
const OUT = join(BENCH, 'out');
const STORE = join(BENCH, 'results');
const RESULTS = join(BENCH, 'RESULTS.md');
const SOAK = join(BENCH, 'SOAK.md');

/** The parts there are: bench/parts/<name>.sh, by name. */
export function partNames(dir = PARTS) {
  return readdirSync(dir)
    .filter((f) => f.endsWith('.sh'))
    .map((f) => f.slice(0, -3))
    .sort();
}

/** A part's Markdown split into its title (its first "## " heading) and the rest. */
export function splitSection(md) {
  const lines = md.replace(/\r\n/g, '\n').split('\n');
  const at = lines.findIndex((l) => /^## /.test(l));
  if (at < 0) return { title: '', body: md.trim() };
  return { title: lines[at].slice(3).trim(), body: [...lines.slice(0, at), ...lines.slice(at + 1)].join('\n').trim() };
}

/**
 * The result of a run: a goal not met says so whatever the exit code (some
 * parts end well after missing one); otherwise an exit code other than 0 is
 * an error.
 */
export function resultOf(rows, exitCode) {
  if (rows.some((r) => r.met === false)) return 'goal not met';
  return exitCode === 0 ? 'pass' : 'error';
}

/**
 * The record and section a run leaves. `run` holds at, commit, load and
 * machine; `previous` is the part's record and section before the run, if it
 * had one.
 */
export function recordRun({ part, md, rows, exitCode, run, previous }) {
  if (md.trim() === '' && rows.length === 0) {
    if (previous) {
      return { record: { ...previous.record, failedRun: { ...run, exitCode } }, detail: previous.detail };
    }
    return {
      record: { title: part, run, result: 'error', rows: [] },
      detail: `The part ended with exit code ${exitCode} before it wrote any figures; see the run's log.`,
    };
  }
  const { title, body } = splitSection(md);
  const result = resultOf(rows, exitCode);
  const detail =
    result === 'error' ? `${body}\n\nThe part ended with exit code ${exitCode} after writing these figures; see the run's log.` : body;
  return { record: { title: title || part, run, result, rows }, detail };
}

/** A table cell: one line, no column break. */
const cell = (text) =>
  String(text ?? '')
    .replace(/\s*\n\s*/g, ' ')
    .replace(/\|/g, '\\|');

const verdict = (row) => (row.met === null ? 'reported' : row.met ? 'met' : '**not met**');

/**
 * RESULTS.md from the parts' records: `parts` lists every part by name, in
 * order, with its record and section, or none for a part never run.
 */
export function renderResults(parts) {
  const ran = parts.filter((p) => p.record);
  const rows = ran.flatMap((p) => p.record.rows.map((r) => ({ part: p.part, ...r })));
  const goals = rows.filter((r) => r.met !== null);
  const met = goals.filter((r) => r.met).length;
  const machines = [...new Set(ran.map((p) => p.record.run.machine).filter(Boolean))];
  const carried = ran.filter((p) => p.record.carried);

  const out = [
    '# Benchmark results',
    '',
    "Written by `bench/run.sh` (`./dev bench` runs every part, `./dev bench PART` one part) from each part's last run,",
    'kept in `bench/results/`: a run of a part replaces its own rows and section only. Not to be edited by hand.',
    'Memory over long sessions, every run with its samples: `bench/SOAK.md`.',
    '',
    `Machine: ${machines.length ? machines.join('; ') : 'not recorded'}.`,
    '',
  ];
  if (carried.length) {
    out.push(
      `Carried over: the figures of ${carried.map((p) => `\`${p.part}\``).join(', ')} come from runs made before this ` +
        'file was written this way, transcribed from their sections as they were (dates and commits below); ' +
        '`./dev bench PART` replaces them.',
      '',
    );
  }
  out.push('| part | last run | commit | load at the start | result |', '|---|---|---|---|---|');
  for (const p of parts) {
    if (!p.record) {
      out.push(`| \`${p.part}\` | not run yet | | | |`);
      continue;
    }
    const { run, result, failedRun } = p.record;
    const failed = failedRun
      ? `; the run of ${failedRun.at} on ${failedRun.commit} ended (exit code ${failedRun.exitCode}) before writing any figures`
      : '';
    out.push(`| \`${p.part}\` | ${cell(run.at)} | ${cell(run.commit)} | ${cell(run.load)} | ${cell(result + failed)} |`);
  }
  out.push(
    '',
    '## Summary',
    '',
    `${goals.length} figures with a goal: ${met} met, ${goals.length - met} not met; ${rows.length - goals.length} reported without a goal.`,
    '',
    '| part | figure | goal | value | |',
    '|---|---|---|---|---|',
    ...rows.map((r) => `| \`${r.part}\` | ${cell(r.figure)} | ${cell(r.goal) || '—'} | ${cell(r.value)} | ${verdict(r)} |`),
    '',
  );
  for (const p of ran) {
    const { run, note } = p.record;
    out.push(
      `## ${p.record.title}`,
      '',
      `Part \`${p.part}\`: run ${run.at} on ${run.commit}, load at the start ${run.load}.${note ? ` ${note}` : ''}`,
      '',
      p.detail.trim(),
      '',
    );
  }
  return `${out.join('\n').replace(/\n{3,}/g, '\n\n').trimEnd()}\n`;
}

const SOAK_HEADER = `# Memory over long sessions

Every run of the soak part (\`./dev bench soak\`), newest first, with all its samples; bench/RESULTS.md holds the
last run's figures.
`;

/** SOAK.md with one more run on top, under `heading`. */
export function addSoakRun(existing, heading, md) {
  const text = existing.trim() === '' ? SOAK_HEADER : existing;
  const first = text.search(/^## /m);
  const head = first < 0 ? text : text.slice(0, first);
  const rest = first < 0 ? '' : text.slice(first);
  const { body } = splitSection(md);
  return `${head.trimEnd()}\n\n## ${heading}\n\n${body}\n\n${rest}`.trimEnd() + '\n';
}

const readIf = (path) => (existsSync(path) ? readFileSync(path, 'utf8') : '');

function stored(part) {
  const json = join(STORE, `${part}.json`);
  if (!existsSync(json)) return null;
  return { record: JSON.parse(readFileSync(json, 'utf8')), detail: readIf(join(STORE, `${part}.md`)) };
}

function options(args) {
  const out = {};
  for (let i = 0; i < args.length; i += 2) {
    if (!args[i].startsWith('--') || i + 1 >= args.length) throw new Error(`unexpected argument ${args[i]}`);
    out[args[i].slice(2)] = args[i + 1];
  }
  return out;
}

function record(part, args) {
  if (!partNames().includes(part)) throw new Error(`no part ${part}`);
  const o = options(args);
  const run = { at: o.at, commit: o.commit, load: o.load, machine: o.machine };
  for (const [k, v] of Object.entries({ exit: o.exit, ...run })) if (!v) throw new Error(`record: --${k} is missing`);
  if (!/^\d+$/.test(o.exit)) throw new Error(`record: --exit ${o.exit} is not an exit code`);
  const rowsFile = join(OUT, `${part}.rows`);
  const { record: rec, detail } = recordRun({
    part,
    md: readIf(join(OUT, `${part}.md`)),
    rows: parseRows(readIf(rowsFile), rowsFile),
    exitCode: Number(o.exit),
    run,
    previous: stored(part),
  });
  mkdirSync(STORE, { recursive: true });
  writeFileSync(join(STORE, `${part}.json`), `${JSON.stringify(rec, null, 2)}\n`);
  writeFileSync(join(STORE, `${part}.md`), `${detail.trim()}\n`);
  const soak = readIf(join(OUT, `${part}.soak.md`));
  if (soak.trim()) writeFileSync(SOAK, addSoakRun(readIf(SOAK), `${run.at}, ${run.commit}`, soak));
}

function write() {
  const parts = partNames().map((part) => ({ part, ...(stored(part) ?? {}) }));
  writeFileSync(RESULTS, renderResults(parts));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [command, ...args] = process.argv.slice(2);
  try {
    if (command === 'record') record(args[0], args.slice(1));
    else if (command === 'write') write();
    else throw new Error('usage: results.mjs record PART --exit N --at … --commit … --load … --machine … | write');
  } catch (e) {
    console.error(`bench/lib/results.mjs: ${e.message}`);
    process.exitCode = 2;
  }
}
