// The window's shortcuts by real key presses: F1 shows the sheet, Ctrl+1…5
// walk the rail, F5 reloads the list (never the page, and not while typing),
// Ctrl+N opens 录入订单 from anywhere, Ctrl+L locks, and under the lock
// screen none of them does anything.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, HOLD_BRIDGE, openApp, privateHome } from './lib/app.mjs';
import { DEMO, resetAccount, signInWithPin, waitElement, waitGone, waitScreen } from './lib/frame.mjs';
import { listSettled } from './lib/orders.mjs';
import { execute, KEY, pressKeys, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

// WebDriver's codes of the keys beyond KEY.
const CTRL = '\uE009';
const F1 = '\uE031';
const F5 = '\uE035';

// Counts the list calls of the orders view, and marks the page: a page loaded
// afresh has lost both.
const WATCH = `
  ${HOLD_BRIDGE}
  const post = kr.postMessage.bind(kr);
  window.__e2eLists = 0;
  kr.postMessage = (m) => {
    if (m.cmd === 'api_call' && m.args.method === 'GET' && m.args.path === '/orders') window.__e2eLists++;
    return post(m);
  };
`;

const lists = (s) => execute(s, 'return window.__e2eLists;');
const module = (s) => execute(s, `return document.querySelector('.nav button[aria-current=page] > span')?.textContent;`);
const dialog = (s, name) =>
  execute(s, `return [...document.querySelectorAll('[role=dialog]')].some((d) => d.getAttribute('aria-label') === arguments[0]);`, [
    name,
  ]);

describe('keyboard shortcuts', needsBackend, () => {
  const account = DEMO.solo;
  const pin = '2468';
  let s;
  before(async () => {
    resetAccount(account.username);
    s = await openApp(privateHome('shortcuts'));
    await signInWithPin(s, account, pin);
    await execute(s, WATCH);
  });
  after(async () => s && closeApp(s));

  it('F1 shows the 快捷键 sheet, Escape closes it; Ctrl+1 … 5 walk the rail', async () => {
    await pressKeys(s, F1);
    await waitFor(() => dialog(s, '快捷键'));
    await checkA11y(s, 'the 快捷键 sheet');
    await pressKeys(s, KEY.ESCAPE);
    await waitFor(async () => !(await dialog(s, '快捷键')));

    for (const [digit, label] of [
      ['2', '订单'],
      ['3', '工作台'],
      ['4', '消息'],
      ['5', '我的'],
      ['1', '货主线索'],
    ]) {
      await pressKeys(s, [CTRL, digit]);
      await waitFor(async () => (await module(s)) === label, 5000);
    }
  });

  it('F5 reloads the orders list as 刷新 does, never the page, and not while typing in a field', async () => {
    await pressKeys(s, [CTRL, '2']);
    await waitElement(s, '.orders-view');
    await listSettled(s);
    const before = await lists(s);
    await pressKeys(s, F5);
    await waitFor(async () => (await lists(s)) === before + 1, 5000);
    await listSettled(s);

    // In the search box F5 is left alone: no list call, and the page stays.
    await execute(s, `document.querySelector('.order-filters input').focus();`);
    await pressKeys(s, F5);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await lists(s), before + 1);
    // Ctrl shortcuts work from a field: Ctrl+K opens the search there.
    await pressKeys(s, [CTRL, 'k']);
    await waitElement(s, '.modal.quick-search');
    await checkA11y(s, 'the quick search over the orders');
    await pressKeys(s, KEY.ESCAPE);
    await waitGone(s, '.modal.quick-search');
  });

  it('Ctrl+N opens 录入订单 on the orders view, from another module too', async () => {
    await pressKeys(s, [CTRL, '4']);
    await waitFor(async () => (await module(s)) === '消息', 5000);
    await pressKeys(s, [CTRL, 'n']);
    await waitFor(() => dialog(s, '录入订单'));
    assert.equal(await module(s), '订单');
    await checkA11y(s, '录入订单 from Ctrl+N');
    // Over a dialog the module keys do nothing: the entry is not lost.
    await pressKeys(s, [CTRL, '1']);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await module(s), '订单');
    await pressKeys(s, KEY.ESCAPE);
    await waitFor(async () => !(await dialog(s, '录入订单')));
  });

  it('Ctrl+L locks; under the lock no shortcut fires and F5 does not reload the page', async () => {
    const before = await lists(s);
    await pressKeys(s, [CTRL, 'l']);
    await waitScreen(s, 'locked');
    await pressKeys(s, [CTRL, 'k'], [CTRL, 'n'], [CTRL, '3'], F1, F5);
    await new Promise((r) => setTimeout(r, 500));
    const state = await execute(
      s,
      `return {lists: window.__e2eLists, search: document.querySelector('.modal.quick-search') !== null,
               sheet: [...document.querySelectorAll('[role=dialog]')].some((d) => d.getAttribute('aria-label') === '快捷键')};`,
    );
    assert.deepEqual(state, { lists: before, search: false, sheet: false });
    assert.equal(await module(s), '订单');
    await waitScreen(s, 'locked');

    // The PIN field has the focus: type it and press Enter.
    await pressKeys(s, pin, KEY.ENTER);
    await waitScreen(s, 'shell');
    await pressKeys(s, [CTRL, '3']);
    await waitFor(async () => (await module(s)) === '工作台', 5000);
  });
});
