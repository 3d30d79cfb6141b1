// The accessibility check of the real window: axe-core run on whatever the
// window shows now. Every journey calls it on each new screen or dialog once
// that has settled:
//
//   await checkA11y(s, 'login');
//
// A serious or critical finding throws, naming the rule, the element and the
// help text. Colour contrast only goes into e2e/out/a11y-contrast.txt: the
// palette is fixed by the visual style, so its findings are read, not fixed.
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

import { execute, executeAsync } from './webdriver.mjs';

const FAILING = new Set(['serious', 'critical']);
const CONTRAST = 'color-contrast';

export const CONTRAST_REPORT = join(process.env.KORVANE_ROOT || process.cwd(), 'e2e', 'out', 'a11y-contrast.txt');

let axeSource = null;

function axeScript() {
  if (axeSource === null) {
    const require = createRequire(import.meta.url);
    let file;
    try {
      file = require.resolve('axe-core/axe.min.js');
    } catch {
      throw new Error('axe-core is not installed: run `npm ci` in e2e/');
    }
    axeSource = readFileSync(file, 'utf8');
  }
  return axeSource;
}

// Runs in the page: only what the report needs crosses the driver.
const RUN = `const done = arguments[arguments.length - 1];
  axe.run(document, {resultTypes: ['violations']}).then(
    (r) => done({violations: r.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({
        impact: n.impact,
        target: n.target.map(String).join(' '),
        html: n.html,
        data: n.any[0] && n.any[0].data ? n.any[0].data : null,
      })),
    }))}),
    (e) => done({error: String(e && e.message || e)}));`;

const snippet = (html) => {
  const flat = html.replace(/\s+/g, ' ').trim();
  return flat.length > 160 ? `${flat.slice(0, 159)}…` : flat;
};

/** The report line of one contrast finding. */
function contrastLine(where, node) {
  const d = node.data || {};
  const ratio = d.contrastRatio ? `${d.contrastRatio}:1` : '?';
  const needed = d.expectedContrastRatio ? ` (needs ${d.expectedContrastRatio})` : '';
  const colours = d.fgColor ? `${d.fgColor} on ${d.bgColor}` : d.messageKey || 'colours unknown';
  return `${where}\t${node.target}\t${colours}\t${ratio}${needed}`;
}

// The report belongs to one run (one E2E_TMP); its first line says which.
function appendContrast(report, lines) {
  if (lines.length === 0) return;
  const header = `# run ${process.env.E2E_TMP || 'outside e2e/run.sh'}`;
  mkdirSync(dirname(report), { recursive: true });
  const old = existsSync(report) ? readFileSync(report, 'utf8').split('\n') : [];
  if (old[0] !== header) writeFileSync(report, `${header}\n`);
  const known = new Set(old[0] === header ? old : []);
  const fresh = [...new Set(lines)].filter((line) => !known.has(line));
  if (fresh.length) appendFileSync(report, fresh.map((line) => `${line}\n`).join(''));
}

/**
 * Runs axe-core on the window's current document. `where` names the screen
 * in messages and report lines. Throws on serious or critical findings other
 * than colour contrast; contrast findings go to `report`.
 */
export async function checkA11y(session, where, { report = CONTRAST_REPORT } = {}) {
  if (!(await execute(session, 'return typeof window.axe === "object";'))) {
    await execute(session, `${axeScript()}\nreturn typeof window.axe;`);
  }
  const result = await executeAsync(session, RUN);
  if (result.error) throw new Error(`a11y check on ${where} did not run: ${result.error}`);

  const contrast = [];
  const failures = [];
  for (const v of result.violations) {
    if (v.id === CONTRAST) {
      for (const node of v.nodes) contrast.push(contrastLine(where, node));
      continue;
    }
    for (const node of v.nodes) {
      if (!FAILING.has(node.impact || v.impact)) continue;
      failures.push(`  ${v.id} (${node.impact || v.impact}) at ${node.target}: ${v.help}\n    ${snippet(node.html)}`);
    }
  }
  appendContrast(report, contrast);
  if (failures.length) {
    throw new Error(`a11y: ${failures.length} serious or critical finding(s) on ${where}:\n${failures.join('\n')}`);
  }
}
