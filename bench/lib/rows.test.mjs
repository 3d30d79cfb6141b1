// The summary rows parts write and the readers of them: run with
// `node --test bench/lib/`.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { goalTable } from './report.mjs';
import { goalRows, parseRows } from './rows.mjs';

const CLI = fileURLToPath(new URL('./rows.mjs', import.meta.url));
const dir = mkdtempSync(join(tmpdir(), 'bench-rows-'));
after(() => rmSync(dir, { recursive: true, force: true }));

/** Runs the command-line form with $OUT_ROWS set; answers the rows written and the exit status. */
function cli(name, ...args) {
  const file = join(dir, `${name}.rows`);
  let status = 0;
  try {
    execFileSync(process.execPath, [CLI, ...args], { env: { ...process.env, OUT_ROWS: file }, stdio: 'pipe' });
  } catch (e) {
    status = e.status;
  }
  let text = '';
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    // nothing written
  }
  return { status, rows: parseRows(text) };
}

describe('summary rows from a shell', () => {
  const cases = [
    ['a met goal', ['p50', '3.08 ms', '≤ 10 ms', 'met'], { figure: 'p50', value: '3.08 ms', goal: '≤ 10 ms', met: true }],
    ['the parts\' own "NOT met"', ['p99', '212 ms', '≤ 50 ms', 'NOT met'], { figure: 'p99', value: '212 ms', goal: '≤ 50 ms', met: false }],
    ['a figure without a goal', ['throughput', '3010 calls/s'], { figure: 'throughput', value: '3010 calls/s', goal: '', met: null }],
  ];
  for (const [name, args, row] of cases) {
    it(`writes ${name}`, () => {
      const got = cli(name.replace(/\W/g, ''), ...args);
      assert.deepEqual(got, { status: 0, rows: [row] });
    });
  }

  const refused = [
    ['a goal without its verdict', ['p50', '3 ms', '≤ 10 ms']],
    ['a verdict without a goal', ['p50', '3 ms', '', 'met']],
    ['a verdict it does not know', ['p50', '3 ms', '≤ 10 ms', 'pass']],
    ['no value', ['p50']],
  ];
  for (const [name, args] of refused) {
    it(`refuses ${name} and writes nothing`, () => {
      assert.deepEqual(cli(`refused-${name.replace(/\W/g, '')}`, ...args), { status: 2, rows: [] });
    });
  }
});

describe('a goal table', () => {
  it('gives the summary its goal rows only, with the median against the goal', () => {
    const file = join(dir, 'table.rows');
    process.env.OUT_ROWS = file;
    try {
      const { row, missed } = goalTable();
      row('first screenful', [40, 60, 50], 50);
      row('… whole list', [400, 600, 500]);
      row('one tick', [3, 9, 5], 4);
      assert.deepEqual(missed, ['one tick']);
    } finally {
      delete process.env.OUT_ROWS;
    }
    assert.deepEqual(parseRows(readFileSync(file, 'utf8')), [
      { figure: 'first screenful', value: '50 ms', goal: '≤ 50 ms', met: true },
      { figure: 'one tick', value: '5.00 ms', goal: '≤ 4 ms', met: false },
    ]);
  });
});

describe('reading rows back', () => {
  it('names the line of a broken row', () => {
    const text = `${JSON.stringify({ figure: 'a', value: '1', goal: '', met: null })}\n{"figure": "b", "value": "2", "goal": "≤ 1"}\n`;
    assert.throws(() => parseRows(text, 'out/x.rows'), /^Error: out\/x\.rows:2: "b": a goal needs met or not met$/);
    assert.throws(() => parseRows('not json\n', 'out/y.rows'), /out\/y\.rows:1: not a JSON row/);
  });
});

describe('goal rows of a table a program wrote', () => {
  // As the gateway's benchmark writes it (goals marked in their own cell, a
  // goal with no mark, figures without a goal), then a table whose goal is
  // its fourth column, with the verdict beside it, and one with no goal.
  const md = `## Backend gateway

| measure | result | goal |
|---|---|---|
| median call through the pipeline | 196.7 µs | |
| ratio of medians | 4.979 | ≤ 1.1 (NOT met) |
| TLS handshakes seen by the server | 1 | 1 (met) |
| threads the client adds; callbacks on its I/O thread only | 1; yes | 1; yes (met) |
| failed calls | 0 | 0 |
| calls that timed out | 2 | 0 |

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
| first screenful | 30 ms | 30, 42 | ≤ 300 ms | met |

| time | PSS | raw PSS |
|---|---|---|
| 0 s | 268.9 | 268.9 |
`;
  it('reads the goal from its column, the verdict from its mark or the next cell, or by equality', () => {
    assert.deepEqual(goalRows(md), [
      { figure: 'ratio of medians', value: '4.979', goal: '≤ 1.1', met: false },
      { figure: 'TLS handshakes seen by the server', value: '1', goal: '1', met: true },
      { figure: 'threads the client adds; callbacks on its I/O thread only', value: '1; yes', goal: '1; yes', met: true },
      { figure: 'failed calls', value: '0', goal: '0', met: true },
      { figure: 'calls that timed out', value: '2', goal: '0', met: false },
      { figure: 'first screenful', value: '30 ms', goal: '≤ 300 ms', met: true },
    ]);
  });
});
