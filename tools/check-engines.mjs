#!/usr/bin/env node
// Fails when an installed npm package does not accept the oldest Node.js we
// build with: the lowest version the project's own engines.node allows
// (Debian 12's nodejs). Our machines run a newer Node, so npm's own engine
// warnings never show here, and a dependency that drops Node 18 would only
// break on a stock build machine.
//
//   node tools/check-engines.mjs [PROJECT_DIR ...]     (default: ui)
//
// Each PROJECT_DIR holds a package.json with engines.node and the
// node_modules that npm installed for it. Only packages present on disk are
// read: optional and other-platform packages npm skipped do not count.
// Keep this file runnable on that oldest Node.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
// semver is a direct devDependency of ui/, so it is there whichever project
// is being checked.
const semver = createRequire(join(ROOT, 'ui', 'package.json'))('semver');

function readJson(file) {
  return JSON.parse(readFileSync(file, 'utf8'));
}

function isDir(path) {
  try {
    return statSync(path).isDirectory();
  } catch {
    return false;
  }
}

// Every package folder under a node_modules, nested ones included.
function* packageDirs(nodeModules) {
  if (!isDir(nodeModules)) return;
  for (const name of readdirSync(nodeModules).sort()) {
    if (name.startsWith('.')) continue; // .bin, .vite, npm's hidden lockfile
    const path = join(nodeModules, name);
    if (name.startsWith('@')) {
      if (!isDir(path)) continue;
      for (const inner of readdirSync(path).sort()) yield* packageAt(join(path, inner));
    } else {
      yield* packageAt(path);
    }
  }
}

function* packageAt(dir) {
  if (!isDir(dir)) return;
  let pkg;
  try {
    pkg = readJson(join(dir, 'package.json'));
  } catch {
    return; // not a package (a leftover folder of a failed install)
  }
  yield { dir, pkg };
  yield* packageDirs(join(dir, 'node_modules'));
}

// Installed packages of one project whose engines.node excludes the project's
// own lowest Node.js. Ranges are read as npm reads them (prereleases count;
// an unreadable range excludes).
function checkProject(projectDir) {
  const own = readJson(join(projectDir, 'package.json'));
  const range = own.engines?.node;
  const oldest = typeof range === 'string' ? semver.minVersion(range) : null;
  if (!oldest) {
    throw new Error(`${join(projectDir, 'package.json')}: engines.node names no lowest Node.js version`);
  }
  const node = oldest.version;
  let count = 0;
  const excluding = [];
  for (const { dir, pkg } of packageDirs(join(projectDir, 'node_modules'))) {
    count += 1;
    const wants = pkg.engines?.node;
    if (typeof wants !== 'string') continue;
    if (!semver.satisfies(node, wants, { includePrerelease: true })) {
      excluding.push({ name: pkg.name, version: pkg.version, wants, path: relative(projectDir, dir) });
    }
  }
  return { node, source: join(projectDir, 'package.json'), count, excluding };
}

function main(args) {
  const projects = args.length ? args : [join(ROOT, 'ui')];
  let failed = false;
  for (const project of projects) {
    const dir = resolve(project);
    const shown = relative(process.cwd(), dir) || '.';
    let result;
    try {
      result = checkProject(dir);
    } catch (err) {
      console.error(`engines: ${err.message}`);
      failed = true;
      continue;
    }
    const { node, count, excluding } = result;
    const why = `the lowest ${relative(process.cwd(), result.source)} allows`;
    if (count === 0) {
      console.error(`engines: ${shown}: no installed npm packages (run npm ci there first)`);
      failed = true;
    } else if (excluding.length) {
      failed = true;
      console.error(
        `engines: ${shown}: ${excluding.length} installed package(s) do not run on Node.js ${node}, ${why}:`,
      );
      for (const p of excluding) {
        console.error(`  ${p.name}@${p.version} (${p.path}) wants node "${p.wants}"`);
      }
      console.error(`Pick versions that accept Node.js ${node} (npm view <package>@<version> engines).`);
    } else {
      console.log(`engines: ${shown}: all ${count} installed packages accept Node.js ${node}, ${why}`);
    }
  }
  return failed ? 1 : 0;
}

process.exitCode = main(process.argv.slice(2));
