// The rows a benchmark part gives the summary table of bench/RESULTS.md: one
// per figure, with its goal and whether the figure meets it. A part appends
// them to the file named by $OUT_ROWS (one JSON object a line; bench/run.sh
// sets it) while it writes its Markdown section; run alone, without
// $OUT_ROWS, a part writes no rows.
//
// From JavaScript:  summaryRow('cold start to the login form drawn', '432 ms', '≤ 500 ms', true)
// From a shell:     node bench/lib/rows.mjs FIGURE VALUE GOAL met|"not met"
//                   node bench/lib/rows.mjs FIGURE VALUE        (a figure without a goal)
//                   node bench/lib/rows.mjs --goal-table FILE.md (the goal rows of a Markdown table)
import { appendFileSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/**
 * One summary row. `met` is true or false when the figure has a goal, and
 * null (or left out) when it is reported without one.
 */
export function summaryRow(figure, value, goal = '', met = null) {
  const row = makeRow(figure, value, goal, met);
  if (process.env.OUT_ROWS) appendFileSync(process.env.OUT_ROWS, `${JSON.stringify(row)}\n`);
  return row;
}

function makeRow(figure, value, goal, met) {
  if (!figure) throw new Error('a summary row needs its figure');
  if (goal && typeof met !== 'boolean') throw new Error(`"${figure}": a goal needs met or not met`);
  if (!goal && met !== null) throw new Error(`"${figure}": met or not met needs a goal`);
  return { figure: String(figure), value: String(value ?? ''), goal: String(goal), met: goal ? met : null };
}

/** The rows of a file $OUT_ROWS was, checked; `where` names it in errors. */
export function parseRows(text, where = 'rows') {
  return text
    .split('\n')
    .map((line, i) => [line.trim(), i + 1])
    .filter(([line]) => line !== '')
    .map(([line, n]) => {
      let r;
      try {
        r = JSON.parse(line);
      } catch {
        throw new Error(`${where}:${n}: not a JSON row: ${line}`);
      }
      try {
        return makeRow(r.figure, r.value, r.goal ?? '', r.met ?? null);
      } catch (e) {
        throw new Error(`${where}:${n}: ${e.message}`);
      }
    });
}

/**
 * The goal rows of the Markdown tables in `md` that have a "goal" column:
 * the measure is the first cell, the value the second; the goal cell reads
 * "goal (met)" or "goal (NOT met)", or else the next cell says "met" or
 * "NOT met"; a goal with neither is met when the value equals it ("0"
 * failures against "0"). Rows with an empty goal are left out. For programs
 * that write their own tables (the gateway's).
 */
export function goalRows(md) {
  const rows = [];
  let goalAt = -1;
  let header = true;
  for (const line of md.split('\n')) {
    if (!/^\|.*\|\s*$/.test(line.trim())) {
      header = true;
      continue;
    }
    const cells = line.trim().slice(1, -1).split('|').map((c) => c.trim());
    if (header) {
      goalAt = cells.findIndex((c) => /^goal\b/.test(c));
      header = false;
      continue;
    }
    if (goalAt < 1 || /^-+$/.test(cells[0]) || !cells[goalAt]) continue;
    const [figure, value] = cells;
    const goalCell = cells[goalAt];
    const verdict = cells[goalAt + 1] ?? '';
    const marked = /^(.*?)\s*\((met|NOT met)\)$/.exec(goalCell);
    if (marked) rows.push(makeRow(figure, value, marked[1], marked[2] === 'met'));
    else if (verdict === 'met' || verdict === 'NOT met') rows.push(makeRow(figure, value, goalCell, verdict === 'met'));
    else rows.push(makeRow(figure, value, goalCell, value === goalCell));
  }
  return rows;
}

function cli(args) {
  if (args[0] === '--goal-table') {
    if (args.length !== 2) throw new Error('usage: rows.mjs --goal-table FILE.md');
    const rows = goalRows(readFileSync(args[1], 'utf8'));
    if (rows.length === 0) throw new Error(`${args[1]}: no goal rows`);
    for (const r of rows) summaryRow(r.figure, r.value, r.goal, r.met);
    return;
  }
  const [figure, value, goal = '', verdict = ''] = args;
  if (args.length < 2 || args.length > 4) throw new Error('usage: rows.mjs FIGURE VALUE [GOAL met|"not met"]');
  const v = verdict.toLowerCase();
  if (v !== '' && v !== 'met' && v !== 'not met') throw new Error(`"${verdict}": say met or "not met"`);
  summaryRow(figure, value, goal, v === '' ? null : v === 'met');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    cli(process.argv.slice(2));
  } catch (e) {
    console.error(`bench/lib/rows.mjs: ${e.message}`);
    process.exitCode = 2;
  }
}
