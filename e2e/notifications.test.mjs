// System notifications in the real window: what the page shows reaches the
// desktop's notification service (the run's stand-in, which records every
// call), and a click on it comes back to the page.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { execute, waitFor } from './lib/webdriver.mjs';

const LOG = process.env.KORVANE_E2E_NOTIFY_LOG;
const STANDIN = process.env.KORVANE_E2E_NOTIFY_STANDIN;

/** The calls the stand-in has recorded, from the `since`-th on. */
function recorded(since = 0) {
  return readFileSync(LOG, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .slice(since);
}

/** Waits until `count` Notify calls are recorded from `since` on; all calls from there. */
async function untilNotified(since, count) {
  return waitFor(() => {
    const calls = recorded(since);
    return calls.filter((c) => c.call === 'Notify').length >= count && calls;
  });
}

const closes = (calls) => calls.filter((c) => c.call === 'CloseNotification');

// Shows a notification from the page; its clicks are counted by `mark`.
const SHOW = `const [title, body, tag, mark] = arguments;
  window.__clicks = window.__clicks || [];
  window.__shown = window.__shown || {};
  const n = new Notification(title, {body, tag});
  n.onclick = () => window.__clicks.push(mark);
  window.__shown[mark] = n;`;

describe('system notifications', { skip: !LOG && 'no notification stand-in in this run' }, () => {
  const home = privateHome('desktop-notify');
  mkdirSync(home.configDir, { recursive: true });
  writeFileSync(
    join(home.configDir, 'notification-permissions.json'),
    JSON.stringify({ allowed: ['app://localhost'], denied: [] }),
  );
  let s;
  let shownT1; // the desktop's id of tag t1
  after(async () => s && closeApp(s));

  it('go to the service as plain text under the app name; the same tag replaces the one shown', async () => {
    s = await openApp(home);
    assert.equal(await execute(s, 'return Notification.permission'), 'granted');
    const since = recorded().length;
    await execute(s, SHOW, ['标题', '<b>正文</b> & 1', 't1', 'first']);
    const [first] = await untilNotified(since, 1);
    await execute(s, SHOW, ['标题', '<b>正文</b> & 1', 't1', 'second']);
    const calls = await untilNotified(since, 2);

    const { id, ...sent } = first;
    assert.ok(id > 0);
    assert.deepEqual(sent, {
      call: 'Notify',
      app_name: '骆程CRM',
      replaces_id: 0,
      summary: '标题',
      body: '&lt;b&gt;正文&lt;/b&gt; &amp; 1',
      actions: ['default', '打开'],
    });
    const second = calls.filter((c) => c.call === 'Notify')[1];
    assert.deepEqual([second.replaces_id, second.id], [id, id], 'the second replaces the first in place');
    assert.deepEqual(closes(calls), [], 'the replaced one is not withdrawn');
    shownT1 = id;
  });

  it('shown twice in one go, the same tag still replaces', async () => {
    const since = recorded().length;
    await execute(
      s,
      `${SHOW}
       const again = new Notification('标题', {body: '第二条', tag: 't2'});
       window.__shown.burst = again;`,
      ['标题', '第一条', 't2', 'burst-first'],
    );
    const calls = await untilNotified(since, 2);
    const [a, b] = calls.filter((c) => c.call === 'Notify');
    assert.deepEqual([a.body, a.replaces_id], ['第一条', 0]);
    assert.deepEqual([b.body, b.replaces_id], ['第二条', a.id]);
    assert.deepEqual(closes(calls), []);
  });

  it('a click on the desktop runs the click handler in the page', async () => {
    const click = spawnSync(STANDIN, ['--click', String(shownT1)], { encoding: 'utf8', timeout: 15000 });
    assert.equal(click.status, 0, `the stand-in knows ${shownT1} as shown: ${click.stderr}`);
    // Only the newest of the tag is still open in the page.
    assert.deepEqual(await waitFor(() => execute(s, 'return window.__clicks.length && window.__clicks')), [
      'second',
    ]);
  });

  it('after the desktop closed it, the tag starts afresh', async () => {
    // The click above ended with the service closing the notification.
    const since = recorded().length;
    await execute(s, SHOW, ['标题', '又一条', 't1', 'third']);
    const [call] = await untilNotified(since, 1);
    assert.equal(call.replaces_id, 0);
    assert.notEqual(call.id, shownT1);
  });

  it('closing it in the page withdraws it from the desktop', async () => {
    const since = recorded().length;
    const id = recorded().filter((c) => c.call === 'Notify' && c.body === '又一条')[0].id;
    await execute(s, `window.__shown.third.close()`);
    const calls = await waitFor(() => {
      const c = recorded(since);
      return c.length > 0 && c;
    });
    assert.deepEqual(calls, [{ call: 'CloseNotification', id }]);
  });
});
