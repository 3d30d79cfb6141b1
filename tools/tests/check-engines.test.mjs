// The engines guard against a node_modules laid out the way npm installs it:
// scoped packages, a nested copy under another package, a package without
// engines, and npm's own dot-entries that are not packages.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

const SCRIPT = join(dirname(fileURLToPath(import.meta.url)), '..', 'check-engines.mjs');
const scratch = mkdtempSync(join(tmpdir(), 'check-engines-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// Writes a project whose own engines.node is `own` and whose installed
// packages are `packages` (path under the project -> engines.node or null).
function project(name, own, packages) {
  const dir = join(scratch, name);
  const write = (path, json) => {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), JSON.stringify(json));
  };
  write('package.json', { name, private: true, engines: { node: own } });
  write('node_modules/.package-lock.json', { name, lockfileVersion: 3, packages: {} });
  mkdirSync(join(dir, 'node_modules/.bin'), { recursive: true });
  for (const [path, engine] of Object.entries(packages)) {
    const pkgName = path.split('node_modules/').pop();
    write(`${path}/package.json`, { name: pkgName, version: '1.0.0', ...(engine && { engines: { node: engine } }) });
  }
  return dir;
}

function check(dir) {
  const run = spawnSync(process.execPath, [SCRIPT, dir], { encoding: 'utf8' });
  return { status: run.status, out: run.stdout + run.stderr };
}

const accepting = {
  'node_modules/plain': null,
  'node_modules/old-friendly': '>=14',
  'node_modules/@scope/eslint-like': '^18.18.0 || ^20.9.0 || >=21.1.0',
  'node_modules/vite-like': '^18.0.0 || ^20.0.0 || >=22.0.0',
};

test('a tree where every package accepts Node 18.20 passes', () => {
  const { status, out } = check(project('accepting', '>=18.20.0', accepting));
  assert.equal(status, 0, out);
  assert.match(out, /all 4 installed packages accept Node\.js 18\.20\.0/);
});

for (const [what, path, wants] of [
  ['a top-level package', 'node_modules/dom-like', '^20.19.0 || ^22.12.0 || >=24.0.0'],
  ['a scoped package', 'node_modules/@bytes/encoding', '>=20.19.0'],
  ['a copy nested under another package', 'node_modules/vite-like/node_modules/glob-like', '20 || >=22'],
  ['a patch-level floor above 18.20.0', 'node_modules/picky', '^18.20.4 || >=20'],
  ['an unreadable range', 'node_modules/sloppy', 'node eighteen'],
]) {
  test(`${what} that excludes Node 18.20 fails and is named`, () => {
    const name = path.split('node_modules/').pop();
    const { status, out } = check(
      project(`excluding-${name.replace('/', '-')}`, '>=18.20.0', {
        ...accepting,
        [path]: wants,
      }),
    );
    assert.equal(status, 1, out);
    assert.ok(out.includes(`${name}@1.0.0 (${path}) wants node "${wants}"`), out);
    for (const fine of Object.keys(accepting)) {
      assert.ok(!out.includes(`(${fine})`), `${fine} named though it accepts 18.20:\n${out}`);
    }
  });
}

test('the project itself sets which Node is checked', () => {
  // The same package passes against a project that needs Node 20.19 or newer.
  const dir = project('newer-floor', '>=20.19.0', { 'node_modules/dom-like': '^20.19.0 || >=22.12.0' });
  const { status, out } = check(dir);
  assert.equal(status, 0, out);
  assert.match(out, /accept Node\.js 20\.19\.0/);
});

test('a project without installed packages or without a lowest Node fails', () => {
  const empty = join(scratch, 'empty');
  mkdirSync(empty);
  writeFileSync(join(empty, 'package.json'), JSON.stringify({ engines: { node: '>=18.20.0' } }));
  const bare = check(empty);
  assert.equal(bare.status, 1, bare.out);
  assert.match(bare.out, /no installed npm packages/);

  const noEngines = project('no-engines', undefined, accepting);
  const { status, out } = check(noEngines);
  assert.equal(status, 1, out);
  assert.match(out, /engines\.node names no lowest Node\.js version/);
});
