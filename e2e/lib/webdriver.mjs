// Minimal W3C WebDriver client for WebKitWebDriver, on plain fetch.
//
//   const s = await newSession(binary, args, env);
//   await s.executeAsync('arguments[0](document.title)');
//   await deleteSession(s);
//
// The driver's address comes from WEBDRIVER_URL (set by e2e/run.sh).

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function driverUrl() {
  const url = process.env.WEBDRIVER_URL;
  if (!url) throw new Error('WEBDRIVER_URL is not set (run the tests through e2e/run.sh)');
  return url.replace(/\/$/, '');
}

/** One W3C WebDriver request to the driver at `base`; answers the reply's value. */
export async function driverRequest(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Error(`WebDriver ${method} ${path}: ${res.status} ${text}`);
  }
  // Errors come with a non-2xx status; a script's own {error} value is data.
  if (!res.ok) {
    const v = json.value || {};
    const err = new Error(`WebDriver ${method} ${path}: ${v.error || res.status}: ${v.message || text}`);
    err.webdriverError = v.error;
    throw err;
  }
  return json.value;
}

const call = (method, path, body) => driverRequest(driverUrl(), method, path, body);

/**
 * Starts the app under the driver. WebKitWebDriver hands the app its own
 * environment; the entries of `env` are added for this app only.
 */
export async function newSession(binary, args = [], env = {}) {
  // Per-session variables go through /usr/bin/env NAME=value ... binary args.
  const envArgs = Object.entries(env).map(([k, v]) => `${k}=${v}`);
  const useEnv = envArgs.length > 0;
  const options = {
    binary: useEnv ? '/usr/bin/env' : binary,
    args: useEnv ? [...envArgs, binary, ...args] : args,
  };
  const value = await call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': options } },
  });
  return { id: value.sessionId, capabilities: value.capabilities };
}

export async function deleteSession(session) {
  if (!session) return;
  await call('DELETE', `/session/${session.id}`);
}

export async function find(session, css) {
  const v = await call('POST', `/session/${session.id}/element`, { using: 'css selector', value: css });
  return v[ELEMENT];
}

export async function click(session, element) {
  await call('POST', `/session/${session.id}/element/${element}/click`, {});
}

/** Types into an element; for <input type=file>, `keys` is the file's path. */
export async function sendKeys(session, element, keys) {
  await call('POST', `/session/${session.id}/element/${element}/value`, { text: keys });
}

/** WebDriver's codes of the keys the tests press. */
export const KEY = { TAB: '\uE004', ENTER: '\uE007', ESCAPE: '\uE00C', SHIFT: '\uE008', SPACE: ' ' };

/**
 * Presses keys on whatever has the focus, as the keyboard would: a string is
 * typed key by key; an array is one chord ([KEY.SHIFT, KEY.TAB]).
 */
export async function pressKeys(session, ...presses) {
  const actions = [];
  for (const press of presses) {
    if (Array.isArray(press)) {
      for (const key of press) actions.push({ type: 'keyDown', value: key });
      for (const key of [...press].reverse()) actions.push({ type: 'keyUp', value: key });
    } else {
      for (const key of press) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
    }
  }
  await call('POST', `/session/${session.id}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

export async function text(session, element) {
  return call('GET', `/session/${session.id}/element/${element}/text`);
}

export async function execute(session, script, args = []) {
  return call('POST', `/session/${session.id}/execute/sync`, { script, args });
}

/** Runs `script`; it finishes by calling arguments[arguments.length - 1](value). */
export async function executeAsync(session, script, args = []) {
  return call('POST', `/session/${session.id}/execute/async`, { script, args });
}

export async function setTimeouts(session, timeouts) {
  return call('POST', `/session/${session.id}/timeouts`, timeouts);
}

export async function getWindowRect(session) {
  return call('GET', `/session/${session.id}/window/rect`);
}

export async function setWindowRect(session, rect) {
  return call('POST', `/session/${session.id}/window/rect`, rect);
}

export async function title(session) {
  return call('GET', `/session/${session.id}/title`);
}

/** A PNG of the window, as a Buffer. */
export async function screenshot(session) {
  const b64 = await call('GET', `/session/${session.id}/screenshot`);
  return Buffer.from(b64, 'base64');
}

/** Polls `fn` until it returns a truthy value or `ms` pass. */
export async function waitFor(fn, ms = 10000, step = 100) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, step));
  }
  throw new Error(`timed out waiting${last instanceof Error ? ': ' + last.message : ''}`);
}
