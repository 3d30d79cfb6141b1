// Records of the parts' runs and RESULTS.md written from them: run with
// `node --test bench/lib/`.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { addSoakRun, recordRun, renderResults, resultOf } from './results.mjs';

const run = { at: '2026-12-17 09:00 UTC', commit: 'abc1234', load: '0.10 0.20 0.30', machine: '2 cores' };
const met = (figure, value = '1 ms') => ({ figure, value, goal: '≤ 5 ms', met: true });
const missed = (figure, value = '9 ms') => ({ figure, value, goal: '≤ 5 ms', met: false });
const reported = (figure, value = '7 ms') => ({ figure, value, goal: '', met: null });

describe('the result of a run', () => {
  const cases = [
    ['every goal met, exit 0', [met('a'), reported('b')], 0, 'pass'],
    ['a goal missed by a part that exits 1 for it', [met('a'), missed('b')], 1, 'goal not met'],
    ['a goal missed by a part that still exits 0', [missed('a')], 0, 'goal not met'],
    ['every goal met but exit 1 (an error after the figures)', [met('a')], 1, 'error'],
    ['no goal at all, exit 0', [reported('a')], 0, 'pass'],
  ];
  for (const [name, rows, exitCode, result] of cases) {
    it(name, () => assert.equal(resultOf(rows, exitCode), result));
  }
});

describe('recording a run', () => {
  const previous = {
    record: { title: 'Parser', run: { ...run, at: '2026-12-16 02:40 UTC' }, result: 'pass', rows: [met('old')] },
    detail: 'Old figures.',
  };

  it("takes the title from the part's first heading and keeps the rest as its section", () => {
    const md = '## Order text parser\n\nNode on one core.\n\n### Pastes\n\n| a | b |\n';
    const { record, detail } = recordRun({ part: 'parser', md, rows: [met('x')], exitCode: 0, run, previous });
    assert.deepEqual(record, { title: 'Order text parser', run, result: 'pass', rows: [met('x')] });
    assert.equal(detail, 'Node on one core.\n\n### Pastes\n\n| a | b |');
  });

  it('says so when the part failed after writing its figures', () => {
    const { record, detail } = recordRun({ part: 'host', md: '## Desktop host\n\nFigures.\n', rows: [], exitCode: 3, run });
    assert.equal(record.result, 'error');
    assert.match(detail, /^Figures\.\n\nThe part ended with exit code 3 after writing these figures/);
  });

  it('keeps the last figures of a part that wrote nothing, and marks them', () => {
    const { record, detail } = recordRun({ part: 'parser', md: '', rows: [], exitCode: 1, run, previous });
    assert.deepEqual(record, { ...previous.record, failedRun: { ...run, exitCode: 1 } });
    assert.equal(detail, 'Old figures.');
  });

  it('records an error for a part that wrote nothing on its first run', () => {
    const { record, detail } = recordRun({ part: 'soak', md: ' \n', rows: [], exitCode: 1, run });
    assert.deepEqual(record, { title: 'soak', run, result: 'error', rows: [] });
    assert.match(detail, /exit code 1 before it wrote any figures/);
  });

  it('does not carry an earlier failure into a good run', () => {
    const failed = { ...previous, record: { ...previous.record, failedRun: { ...run, exitCode: 1 } } };
    const { record } = recordRun({ part: 'parser', md: '## Parser\n\nNew.', rows: [met('x')], exitCode: 0, run, previous: failed });
    assert.equal(record.failedRun, undefined);
  });
});

describe('RESULTS.md', () => {
  const parts = [
    {
      part: 'backend',
      record: { title: 'Backend', run, result: 'pass', rows: [met('p50 | p90'), reported('throughput', '3010 calls/s')] },
      detail: '### Under load\n\nBackend figures.\n',
    },
    { part: 'frame' },
    {
      part: 'host',
      record: {
        title: 'Desktop host',
        run: { ...run, at: '2026-12-16 ~11:50 UTC', commit: '4d00a56', load: 'under 0.5' },
        result: 'goal not met',
        rows: [missed('cold start', '423 ms')],
        carried: true,
        note: 'Transcribed from an earlier run.',
        failedRun: { ...run, exitCode: 1 },
      },
      detail: 'Host figures.',
    },
  ];
  const md = renderResults(parts);
  const lines = md.split('\n');

  it("has one summary table with every part's rows in order, each with its verdict", () => {
    const at = lines.indexOf('| part | figure | goal | value | |');
    assert.ok(at > 0, md);
    assert.deepEqual(lines.slice(at + 2, at + 5), [
      '| `backend` | p50 \\| p90 | ≤ 5 ms | 1 ms | met |',
      '| `backend` | throughput | — | 3010 calls/s | reported |',
      '| `host` | cold start | ≤ 5 ms | 423 ms | **not met** |',
    ]);
    assert.equal(lines[at + 5], '');
    assert.ok(lines.includes('2 figures with a goal: 1 met, 1 not met; 1 reported without a goal.'));
  });

  it('has each part that ran once, under its title, after the summary, with where and when it ran', () => {
    const headings = lines.filter((l) => l.startsWith('## '));
    assert.deepEqual(headings, ['## Summary', '## Backend', '## Desktop host']);
    const host = lines.indexOf('## Desktop host');
    assert.equal(
      lines[host + 2],
      'Part `host`: run 2026-12-16 ~11:50 UTC on 4d00a56, load at the start under 0.5. Transcribed from an earlier run.',
    );
    assert.equal(lines[host + 4], 'Host figures.');
  });

  it('lists every part in the header, one never run and a failed run included', () => {
    assert.ok(lines.includes('| `backend` | 2026-12-17 09:00 UTC | abc1234 | 0.10 0.20 0.30 | pass |'));
    assert.ok(lines.includes('| `frame` | not run yet | | | |'));
    const host = lines.find((l) => l.startsWith('| `host` | 2026-12-16'));
    assert.match(host, /goal not met; the run of 2026-12-17 09:00 UTC on abc1234 ended \(exit code 1\) before writing any figures \|$/);
  });

  it('names the parts whose figures were carried over', () => {
    assert.match(md, /Carried over: the figures of `host` come from runs/);
    assert.doesNotMatch(renderResults(parts.slice(0, 2)), /Carried over/);
  });

  it('never leaves two blank lines in a row, and ends with one newline', () => {
    assert.doesNotMatch(md, /\n\n\n/);
    assert.ok(md.endsWith('.\n') && !md.endsWith('\n\n'));
  });
});

describe('SOAK.md', () => {
  const soakRun = (n) => `## Memory over a long session\n\nRun ${n}.\n\n### Samples\n\n| time | PSS |\n`;

  it('starts with its header and puts each new run on top, under its own heading', () => {
    const once = addSoakRun('', 'first, abc', soakRun(1));
    const twice = addSoakRun(once, 'second, def', soakRun(2));
    const headings = twice.split('\n').filter((l) => l.startsWith('#'));
    assert.deepEqual(headings, ['# Memory over long sessions', '## second, def', '### Samples', '## first, abc', '### Samples']);
    assert.ok(twice.indexOf('Run 2.') < twice.indexOf('Run 1.'));
  });
});
