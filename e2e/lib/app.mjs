// Starting the desktop app for one test, with folders of its own so that no
// state leaks between tests.
import { execFileSync } from 'node:child_process';
import { connect } from 'node:net';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { deleteSession, executeAsync, newSession, setTimeouts, waitFor, execute } from './webdriver.mjs';

export function appBinary() {
  const app = process.env.KORVANE_APP;
  if (!app) throw new Error('KORVANE_APP is not set (run the tests through e2e/run.sh)');
  return app;
}

/**
 * A private home with its XDG folders and lock socket; reuse it to restart
 * "the same user". Notifications are allowed in advance (the remembered
 * answer), so the start-up permission question does not sit over the window;
 * `{ askNotifications: true }` leaves the question to the test.
 */
export function privateHome(tag = 'app', { askNotifications = false } = {}) {
  const base = mkdtempSync(join(process.env.E2E_TMP || tmpdir(), `${tag}-`));
  const home = join(base, 'home');
  const configDir = join(home, '.config', 'com.korvane.desktop');
  mkdirSync(configDir, { recursive: true });
  if (!askNotifications) {
    writeFileSync(
      join(configDir, 'notification-permissions.json'),
      JSON.stringify({ allowed: ['app://localhost'], denied: [] }),
    );
  }
  return {
    base,
    home,
    configDir,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local', 'share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: base,
      KORVANE_SI_SOCKET: join(base, 'si.sock'),
    },
  };
}

/** Opens the app for `home` and waits until its entry page has loaded. */
export async function openApp(home, extraEnv = {}) {
  const session = await newSession(appBinary(), [], { ...home.env, ...extraEnv });
  await setTimeouts(session, { script: 30000 });
  await waitFor(async () => (await execute(session, 'return document.readyState')) === 'complete');
  return session;
}

export async function closeApp(session) {
  await deleteSession(session);
}

/** Opens the app for `home`, runs `fn` with its session and closes the app whatever happens. */
export async function withApp(home, fn) {
  const s = await openApp(home);
  try {
    return await fn(s);
  } finally {
    await closeApp(s);
  }
}

/**
 * Page-script prelude for tests and benchmarks that wrap the bridge's
 * postMessage: binds `kr` to the message handler and keeps it reachable.
 * WebKit hands out the handler's script object from a weak cache; an object
 * nobody holds is collected and the next lookup returns a fresh one without
 * the wrapper, so an override would vanish at the first garbage collection.
 */
export const HOLD_BRIDGE = `
  const kr = window.webkit.messageHandlers.kr;
  window.__heldBridgeHandler = kr;
`;

/** Invokes one host command through the page's bridge: {ok, value} or {ok: false, error}. */
export async function invoke(session, cmd, args = {}) {
  return executeAsync(
    session,
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.kr.postMessage({cmd: arguments[0], args: arguments[1]})
       .then((value) => done({ok: true, value}),
             (e) => done({ok: false, error: e instanceof Error ? e.message : String(e)}));`,
    [cmd, args],
  );
}

/**
 * The app's own windows on the display (the main window, and a question over
 * it), found by the window class the desktop entry names; GTK's 10x10 helper
 * windows are left out.
 */
export function appWindows() {
  return execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' })
    .split('\n')
    .filter((line) => line.includes('("com.korvane.desktop"') && !/ 10x10\+/.test(line));
}

/** Whether something accepts connections on the loopback port (a server the test started, or one left over). */
export function listening(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}
