// Figures as the real-window benchmark parts report them: medians, millisecond
// texts and the Markdown rows of a goal table.
import { summaryRow } from './rows.mjs';

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** A millisecond figure: two decimals under 10 ms, whole milliseconds above, "—" for none. */
export const ms = (x) => (x === undefined || Number.isNaN(x) ? '—' : x < 9.995 ? x.toFixed(2) : `${Math.round(x)}`);

export const list = (xs) => xs.map(ms).join(', ');

/** "lo–hi", or the one value when they agree. */
export const span = (xs) => {
  const lo = Math.min(...xs);
  const hi = Math.max(...xs);
  return lo === hi ? `${lo}` : `${lo}–${hi}`;
};

/**
 * A goal table: `row(name, runs, goal)` writes one row (no goal: figures
 * only) and remembers in `missed` the names whose median is over its goal.
 * A row with a goal is also a row of the results' summary, named there
 * `context` + name when the name needs the table's context.
 */
export function goalTable(context = '') {
  const missed = [];
  const row = (name, xs, goal) => {
    const m = median(xs);
    if (goal === undefined) return `| ${name} | ${ms(m)} ms | ${list(xs)} | | |`;
    const met = m <= goal;
    if (!met) missed.push(name);
    summaryRow(context + name, `${ms(m)} ms`, `≤ ${goal} ms`, met);
    return `| ${name} | ${ms(m)} ms | ${list(xs)} | ≤ ${goal} ms | ${met ? 'met' : 'NOT met'} |`;
  };
  return { row, missed };
}
