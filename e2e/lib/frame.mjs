// Helpers for driving the interface frame (login, lock screen, shell) in the
// real window, and for setting up the substitute backend's accounts.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { appBinary } from './app.mjs';
import { click, execute, executeAsync, screenshot, text, waitFor } from './webdriver.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** The demo accounts the backend seeds with --demo. */
export const DEMO = {
  manager: { username: 'wangjianguo', password: 'lc-wang-2026', name: '王建国' },
  sales: { username: 'lina', password: 'lc-lina-2026', name: '李娜' },
  dispatch: { username: 'zhangwei', password: 'lc-zhang-2026', name: '张伟' },
  solo: { username: 'chenjing', password: 'lc-chen-2026', name: '陈静' },
};

export const SESSION_KEY = 'kr.desktop.session';

// ---- WebDriver calls the shared client does not offer ----

async function call(session, method, path, body) {
  const url = process.env.WEBDRIVER_URL.replace(/\/$/, '');
  const res = await fetch(`${url}/session/${session.id}${path}`, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) {
    const v = json.value || {};
    const err = new Error(`WebDriver ${method} ${path}: ${v.error || res.status}: ${v.message || ''}`);
    err.webdriverError = v.error;
    throw err;
  }
  return json.value;
}

/** Types `keys` into an element as real key presses. */
export async function sendKeys(session, element, keys) {
  await call(session, 'POST', `/element/${element}/value`, { text: keys });
}

/** The one element matching `css` whose trimmed text is `label` (a WebDriver element id), or null. */
export async function findByText(session, css, label) {
  const found = await execute(
    session,
    `return [...document.querySelectorAll(arguments[0])]
       .find((e) => e.textContent.trim() === arguments[1]) || null;`,
    [css, label],
  );
  return found ? found[ELEMENT] : null;
}

/** Waits for the element matching `css` (and `label`, when given) and answers its id. */
export async function waitElement(session, css, label, ms = 15000) {
  return waitFor(async () => {
    if (label !== undefined) return findByText(session, css, label);
    const found = await execute(session, 'return document.querySelector(arguments[0]);', [css]);
    return found ? found[ELEMENT] : null;
  }, ms);
}

/** Clicks the button whose text is `label`, inside `scope` (a selector). */
export async function clickButton(session, label, scope = 'body') {
  const el = await waitElement(session, `${scope} button`, label);
  await click(session, el);
}

/** Types into the input found by `css`, after emptying it with real keys. */
export async function typeInto(session, css, value) {
  const el = await waitElement(session, css);
  // Select all, then delete: React sees ordinary input events.
  await sendKeys(session, el, '\uE009a\uE000\uE017');
  if (value !== '') await sendKeys(session, el, value);
  return el;
}

export async function exists(session, css) {
  return execute(session, 'return document.querySelector(arguments[0]) !== null;', [css]);
}

/** Waits until the element matching `css` shows `expected` (a text or a RegExp). */
export async function waitText(session, css, expected, ms = 15000) {
  let last = '';
  try {
    return await waitFor(async () => {
      const el = await execute(session, 'return document.querySelector(arguments[0]);', [css]);
      if (!el) return false;
      last = await text(session, el[ELEMENT]);
      return (expected instanceof RegExp ? expected.test(last) : last === expected) && last;
    }, ms);
  } catch {
    throw new Error(`${css} never showed ${expected}; last text: ${JSON.stringify(last)}`);
  }
}

export async function waitGone(session, css, ms = 15000) {
  await waitFor(async () => !(await exists(session, css)), ms);
}

export async function storedSession(session) {
  const raw = await execute(session, 'return localStorage.getItem(arguments[0]);', [SESSION_KEY]);
  return raw === null ? null : JSON.parse(raw);
}

// ---- Screens ----

/** Which top-level screen is shown: restoring, login, loading, setup, locked, reset, shell. */
export async function screen(session) {
  return execute(
    session,
    `const q = (css) => document.querySelector(css);
     const lock = q('.lock-dialog');
     if (lock) {
       const title = lock.querySelector('.lock-title');
       const t = title ? title.textContent : '';
       if (t === '设置锁屏密码') return 'setup';
       if (t === '已锁屏') return 'locked';
       if (t === '重置锁屏密码') return 'reset';
       return 'loading';
     }
     if (q('.app')) return 'shell';
     if (q('.login-panel')) return 'login';
     if (q('.empty') && q('.empty').textContent === '正在恢复登录…') return 'restoring';
     return 'blank';`,
  );
}

export async function waitScreen(session, wanted, ms = 15000) {
  let last;
  try {
    await waitFor(async () => (last = await screen(session)) === wanted, ms);
  } catch {
    throw new Error(`expected the ${wanted} screen, still on ${last}`);
  }
}

/** Fills the login form, ticks the agreement box and submits. */
export async function signIn(session, account, { agree = true, password = account.password } = {}) {
  await waitScreen(session, 'login');
  await typeInto(session, '.login-panel input:not([type])', account.username);
  await typeInto(session, '.login-panel input[type=password]', password);
  if (agree) {
    const box = await waitElement(session, '.login-panel input[type=checkbox]');
    if (!(await execute(session, 'return arguments[0].checked;', [{ [ELEMENT]: box }]))) {
      await click(session, box);
    }
  }
  await clickButton(session, '登录', '.login-panel');
}

/** On the setup dialog: PIN, repeat, "保存并进入". */
export async function setUpPin(session, pin, repeat = pin) {
  await waitScreen(session, 'setup');
  await typeInto(session, '.lock-dialog input[placeholder="锁屏密码（4–8 位数字）"]', pin);
  await typeInto(session, '.lock-dialog input[placeholder="再输入一次"]', repeat);
  await clickButton(session, '保存并进入', '.lock-dialog');
}

/** From a fresh login screen to the usable shell, setting `pin` on the way. */
export async function signInWithPin(session, account, pin) {
  await signIn(session, account);
  await setUpPin(session, pin);
  await waitScreen(session, 'shell');
  await settleStartup(session);
}

/**
 * Waits until the shell's start-up pop-ups are through, answering each the
 * quiet way: "稍后" on the reclaim warning, "知道了"/"下一条" on the due
 * appointments. For journeys that are not about those pop-ups.
 */
export async function settleStartup(session, ms = 15000) {
  await waitFor(
    () =>
      execute(
        session,
        `const app = document.querySelector('.app');
         if (!app) return false;
         if (app.dataset.startup === 'settled') return true;
         const quiet = [...document.querySelectorAll('.modal button')]
           .find((b) => ['稍后', '知道了', '下一条'].includes(b.textContent.trim()));
         if (quiet) quiet.click();
         return false;`,
      ),
    ms,
  );
}

export async function lockNow(session) {
  await clickButton(session, '锁屏', '.rail-foot');
  await waitScreen(session, 'locked');
}

export async function unlockWith(session, pin) {
  await typeInto(session, '.lock-dialog input[placeholder="锁屏密码"]', pin);
  await clickButton(session, '解锁', '.lock-dialog');
}

/** Saves a PNG of the window to e2e/out/<name>.png and answers its size. */
export async function saveScreenshot(session, name) {
  // The driver's screenshot waits for the next painted frame; a page without
  // a blinking caret or anything else moving paints none (the request then
  // hangs until something changes, such as the idle lock five minutes later).
  // An empty 1-px element changing its opacity each frame makes frames
  // without changing a pixel.
  await execute(
    session,
    `const d = document.createElement('div');
     d.id = 'e2e-repaint';
     d.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
     document.body.append(d);
     let n = 0;
     const end = performance.now() + 10000;
     const tick = () => {
       d.style.opacity = n++ % 2 ? '0' : '0.001';
       if (d.isConnected && performance.now() < end) requestAnimationFrame(tick);
       else d.remove();
     };
     requestAnimationFrame(tick);`,
  );
  let png;
  try {
    png = await screenshot(session);
  } finally {
    await execute(session, `document.getElementById('e2e-repaint')?.remove();`);
  }
  const dir = join(process.env.KORVANE_ROOT || process.cwd(), 'e2e', 'out');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.png`), png);
  // IHDR: width and height as big-endian words at bytes 16 and 20.
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

// ---- Backend accounts ----

/**
 * Runs one of the backend's local commands for a demo account against the
 * running test backend's database (e.g. "--reset-account"), as an
 * administrator would on the server.
 */
export function backendCommand(option, username, ...rest) {
  if (!process.env.E2E_TMP) throw new Error('E2E_TMP is not set (run the tests through e2e/run.sh)');
  if (!/^[a-z0-9_]+$/.test(username)) throw new Error(`not a demo account: ${username}`);
  const backend = join(dirname(appBinary()), 'korvane-backend');
  const db = join(process.env.E2E_TMP, 'backend.db');
  execFileSync(backend, ['--db', db, option, username, ...rest.map(String)], { stdio: 'pipe' });
}

/** Ends every session of the account on the backend, as an administrator would. */
export function revokeSessions(username) {
  backendCommand('--revoke-sessions', username);
}

/**
 * Puts a demo account back to its seeded state: no lock PIN, no device lock,
 * no sessions, no failure counts, taking orders. Tests call it first, so that
 * they do not depend on what other tests did with the same account.
 */
export function resetAccount(username) {
  backendCommand('--reset-account', username);
}

/** The clipboard's text as the page can paste it. */
export async function readClipboard(s) {
  return executeAsync(
    s,
    `const done = arguments[0];
     navigator.clipboard.readText().then(done, () => {
       const t = document.createElement('textarea');
       document.body.appendChild(t);
       t.focus();
       document.execCommand('paste');
       const v = t.value;
       t.remove();
       done(v);
     });`,
  );
}
