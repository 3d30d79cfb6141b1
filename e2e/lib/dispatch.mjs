// Helpers for the drivers, lookup, watchlist, manual-deal and team journeys:
// the backend's administrator commands, small images to upload, CSV reading.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { appBinary } from './app.mjs';
import { openModule } from './orders.mjs';
import { click, execute, waitFor } from './webdriver.mjs';

/** Runs one of the backend's local administrator commands (e.g. "--decide-lookup", id, "approve"). */
export function backendAdmin(option, ...rest) {
  if (!process.env.E2E_TMP) throw new Error('E2E_TMP is not set (run the tests through e2e/run.sh)');
  const backend = join(dirname(appBinary()), 'korvane-backend');
  const db = join(process.env.E2E_TMP, 'backend.db');
  return execFileSync(backend, ['--db', db, option, ...rest.map(String)], { encoding: 'utf8', stdio: 'pipe' });
}

/** Reads one value from the test backend's database (ids the screens do not show). */
export function sqlValue(sql) {
  const db = join(process.env.E2E_TMP, 'backend.db');
  return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' }).trim();
}

// A 1×1 PNG: the backend checks an upload's bytes against its type.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

/** Writes small PNG files named `names` into `dir` and answers their paths. */
export function pngFiles(dir, ...names) {
  return names.map((n) => {
    const path = join(dir, n);
    writeFileSync(path, PNG);
    return path;
  });
}

/**
 * Reads a CSV file with Python's csv module, as a spreadsheet would take it:
 * answers {bom, endsWithNewline, rows}.
 */
export function readCsv(path) {
  const script = `
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
text = raw.decode('utf-8')
bom = text.startswith('\\ufeff')
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')))
print(json.dumps({'bom': bom, 'endsWithNewline': raw.endswith(b'\\n'), 'rows': rows}))
`;
  return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' }));
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** The input or select inside the label in `scope` whose own text is `label` (a WebDriver element id). */
export async function labelledField(s, scope, label) {
  const el = await waitFor(() =>
    execute(
      s,
      `const root = document.querySelector(arguments[0]);
       if (!root) return null;
       return [...root.querySelectorAll('label')]
         .find((l) => l.firstChild?.textContent.trim() === arguments[1])
         ?.querySelector('input, select') ?? null;`,
      [scope, label],
    ),
  );
  return el[ELEMENT];
}

/** Opens a page of the workbench by its tile's title. */
export async function openTile(s, title) {
  await openModule(s, '工作台');
  // The module keeps the page it was on: go back to the home page first.
  await waitFor(async () => {
    const back = await execute(
      s,
      `return document.querySelector('.workbench-home') ? 'home' : document.querySelector('.stage-head button');`,
    );
    if (back === 'home') return true;
    if (back) await click(s, back[ELEMENT]);
    return false;
  });
  const tile = await waitFor(() =>
    execute(
      s,
      `return [...document.querySelectorAll('.workbench-home .module')]
         .find((m) => m.querySelector('b')?.textContent === arguments[0]) ?? null;`,
      [title],
    ),
  );
  await click(s, tile[ELEMENT]);
  await waitFor(() =>
    execute(s, `return document.querySelector('.stage-head')?.textContent.includes(arguments[0]) ?? false;`, [title]),
  );
}
