// Chromium under chromedriver, for benchmarks that set the program against a
// browser window: one chromedriver per browser, so that the browser and all
// its helpers carry the driver's environment marker and can be told from
// every other Chromium on the machine.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { driverRequest } from '../../e2e/lib/webdriver.mjs';

/** The browser itself: Debian's /usr/bin/chromium is a shell wrapper around it. */
export const CHROMIUM = '/usr/lib/chromium/chromium';

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts chromedriver with `env` added to its environment (the browser it
 * starts inherits it); answers {pid, url, stop()} once it answers /status.
 */
export async function startChromedriver(env = {}) {
  const port = await freePort();
  const child = spawn('chromedriver', [`--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const exited = new Promise((r) => child.once('exit', r));
  const url = `http://127.0.0.1:${port}`;
  const end = Date.now() + 10000;
  for (;;) {
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok && (await res.json()).value?.ready) break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || Date.now() > end) {
      child.kill('SIGKILL');
      throw new Error(`chromedriver did not start: ${err}`);
    }
    await sleep(20);
  }
  return {
    pid: child.pid,
    url,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await Promise.race([exited, sleep(5000).then(() => child.kill('SIGKILL'))]);
      await exited;
    },
  };
}

/**
 * The capabilities of a Chromium app window on `appUrl`: a fresh profile in
 * `profile`, the window's outer size `width`×`height`, notifications allowed
 * in advance (as the program's own test homes allow them), no sandbox when
 * running as root (Chromium refuses to start otherwise).
 */
export function appWindowCapabilities({ appUrl, profile, width, height }) {
  const args = [
    `--app=${appUrl}`,
    `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`,
    '--window-position=0,0',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return {
    browserName: 'chrome',
    'goog:chromeOptions': {
      binary: CHROMIUM,
      args,
      prefs: { 'profile.default_content_setting_values.notifications': 1 },
    },
  };
}

/** A fresh profile folder under `base` (E2E_TMP or the system's). */
export function freshProfile(base = process.env.E2E_TMP || tmpdir()) {
  return mkdtempSync(join(base, 'chromium-profile-'));
}

export function removeProfile(dir) {
  rmSync(dir, { recursive: true, force: true });
}

export async function newSession(driver, capabilities) {
  const value = await driverRequest(driver.url, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
  return { url: `${driver.url}/session/${value.sessionId}`, capabilities: value.capabilities };
}

export async function deleteSession(session) {
  await driverRequest(session.url, 'DELETE', '');
}

export async function execute(session, script, args = []) {
  return driverRequest(session.url, 'POST', '/execute/sync', { script, args });
}
