// The desktop window end to end: the real program under WebKitWebDriver.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { appBinary, closeApp, invoke, openApp, privateHome } from './lib/app.mjs';
import { execute, executeAsync, find, setWindowRect, waitFor } from './lib/webdriver.mjs';

const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('window and embedded interface', () => {
  const home = privateHome('window');
  let s;
  after(async () => s && closeApp(s));

  it('opens the entry page from the embedded table at 1280 × 820', async () => {
    s = await openApp(home);
    const page = await execute(
      s,
      `return {title: document.title, href: location.href, secure: String(window.isSecureContext),
               w: window.innerWidth, h: window.innerHeight}`,
    );
    assert.equal(page.title, '骆程CRM');
    assert.match(page.href, /^app:\/\/localhost\//);
    assert.equal(page.secure, 'true');
    assert.deepEqual([page.w, page.h], [1280, 820]);
    assert.ok(await find(s, '#root'));
    await waitFor(() => execute(s, `return document.querySelector('.login-panel') !== null;`));
    await checkA11y(s, 'first screen');
  });

  it('serves scripts as JavaScript and deep links as the entry page', async () => {
    const r = await executeAsync(
      s,
      `const done = arguments[0];
       (async () => {
         const script = document.querySelector('script[src]');
         const js = script ? await fetch(script.src) : null;
         const deep = await fetch('/orders/42/detail?tab=1');
         done({jsType: js && js.headers.get('content-type'), deepStatus: deep.status,
               deepType: deep.headers.get('content-type'), deepBody: await deep.text()});
       })().catch((e) => done({error: String(e)}));`,
    );
    assert.equal(r.error, undefined);
    if (r.jsType !== null) assert.match(r.jsType, /^text\/javascript/);
    assert.equal(r.deepStatus, 200);
    assert.match(r.deepType, /^text\/html/);
    assert.match(r.deepBody, /<title>骆程CRM<\/title>/);
  });

  it('a second start hands over to the running window and exits', async () => {
    const second = spawnSync(appBinary(), ['--from-second'], {
      env: { ...process.env, ...home.env },
      timeout: 15000,
      encoding: 'utf8',
    });
    assert.equal(second.status, 0, second.stderr);
    assert.equal(await execute(s, 'return document.title'), '骆程CRM', 'the first window lives on');
  });

  it('never loads another site into the window', async () => {
    // A site that would load fine anywhere else.
    const server = createServer((req, res) => res.end('<title>elsewhere</title>'));
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    try {
      const target = `http://127.0.0.1:${server.address().port}/`;
      await execute(s, 'location.href = arguments[0]', [target]);
      await new Promise((r) => setTimeout(r, 1000));
      assert.match(await execute(s, 'return location.href'), /^app:\/\/localhost\//);
      assert.equal(await execute(s, 'return document.title'), '骆程CRM');
    } finally {
      server.close();
    }
  });

  it('cannot be made smaller than 1100 × 720', async () => {
    const inner = () => execute(s, 'return [window.innerWidth, window.innerHeight]');
    // Resizing works at all...
    await setWindowRect(s, { width: 1400, height: 900 });
    const grown = await waitFor(async () => {
      const v = await inner();
      return v[0] > 1280 && v;
    });
    assert.equal(grown[0], 1400);
    // ...but stops at the minimum.
    await setWindowRect(s, { width: 800, height: 600 }).catch(() => {});
    await new Promise((r) => setTimeout(r, 500));
    const size = await inner();
    assert.ok(size[0] >= 1100, `inner width ${size[0]}`);
    assert.ok(size[1] >= 720, `inner height ${size[1]}`);
  });
});

describe('host commands through the bridge', () => {
  const home = privateHome('bridge');
  let s;
  after(async () => s && closeApp(s));

  it('device_profile answers the same stored identity every time', async () => {
    s = await openApp(home);
    const a = await invoke(s, 'device_profile');
    const b = await invoke(s, 'device_profile', {});
    assert.equal(a.ok, true, a.error);
    assert.deepEqual(b, a);
    assert.match(a.value.id, V4);
    assert.match(a.value.name, /^骆程电脑端( · .+)?$/);
    assert.equal(readFileSync(join(home.configDir, 'device-id'), 'utf8'), a.value.id);
  });

  it('answers many calls in flight, each to its own caller, from any thread', async () => {
    // api_call answers from the gateway's thread; app_version at once.
    const results = await executeAsync(
      s,
      `const done = arguments[0];
       const kr = window.webkit.messageHandlers.kr;
       const calls = [];
       for (let i = 0; i < 20; i++) {
         const p = i % 2
           ? kr.postMessage({cmd: 'api_call', args: {method: 'GET', path: '/auth/me', query: {}}})
           : kr.postMessage({cmd: 'app_version', args: {}});
         calls.push(p.then((v) => ['ok', i, v], (e) => ['err', i, e instanceof Error ? e.message : String(e)]));
       }
       Promise.all(calls).then(done);`,
    );
    assert.equal(results.length, 20);
    for (const [kind, i, v] of results) {
      if (i % 2 === 0) {
        assert.equal(kind, 'ok');
        assert.deepEqual(Object.keys(v).sort(), ['code', 'name']);
      } else if (kind === 'err') {
        assert.match(v, /^\d+:/, 'backend failures carry a status');
      }
    }
  });

  it('rejects unknown commands and bad arguments with texts that carry no status', async () => {
    for (const [cmd, args] of [
      ['no_such_command', {}],
      ['save_text_file', { defaultName: 'a.csv' }],
      ['save_text_file', { defaultName: 7, contents: 'x' }],
    ]) {
      const r = await invoke(s, cmd, args);
      assert.equal(r.ok, false, `${cmd} should fail`);
      assert.doesNotMatch(r.error, /^\d+:/);
    }
  });
});

describe('web view storage', () => {
  it('keeps localStorage across a restart of the same user', async () => {
    const home = privateHome('storage');
    const mark = `kept-${Date.now()}`;
    let s = await openApp(home);
    try {
      await execute(s, `localStorage.setItem('kr.desktop.e2e', arguments[0])`, [mark]);
    } finally {
      await closeApp(s);
    }
    s = await openApp(home);
    try {
      assert.equal(await execute(s, `return localStorage.getItem('kr.desktop.e2e')`), mark);
    } finally {
      await closeApp(s);
    }
    // Someone else's folders do not see it.
    s = await openApp(privateHome('stranger'));
    try {
      assert.equal(await execute(s, `return localStorage.getItem('kr.desktop.e2e')`), null);
    } finally {
      await closeApp(s);
    }
  });
});
