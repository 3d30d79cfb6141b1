// The frame by keyboard alone, in the real window: sign in with the agreement
// ticked by Space, read the agreement and leave it with Escape, set the PIN,
// move through the rail, lock and unlock. Keys only; nothing is clicked,
// not even by script.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { DEMO, resetAccount, waitScreen, waitText } from './lib/frame.mjs';
import { execute, KEY, pressKeys, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

/** What has the focus: its type, trimmed text, placeholder, whether checked, and the name of its dialog. */
const focused = (s) =>
  execute(
    s,
    `const a = document.activeElement;
     const d = a.closest('[role=dialog]');
     const by = d && d.getAttribute('aria-labelledby');
     return {type: a.type || '', text: a.textContent.trim(), placeholder: a.placeholder || '',
             checked: a.checked === true,
             dialog: d ? (by ? document.getElementById(by).textContent : d.getAttribute('aria-label')) : null};`,
  );

/** Tabs until the focus is on `label` (a text, or a test of `focused`); fails after `max` presses. */
async function tabTo(s, label, max = 25) {
  const reached = typeof label === 'function' ? label : (f) => f.text === label;
  for (let i = 0; ; i++) {
    if (reached(await focused(s))) return;
    if (i === max) break;
    await pressKeys(s, KEY.TAB);
  }
  assert.fail(`Tab never reached ${label}; focus on ${JSON.stringify(await focused(s))}`);
}

/** Answers the start-up pop-ups the quiet way, by Tab and Enter inside each. */
async function settleByKeys(s) {
  await waitFor(async () => {
    const state = await execute(
      s,
      `const app = document.querySelector('.app');
       if (!app) return 'none';
       if (app.dataset.startup === 'settled') return 'settled';
       const quiet = [...document.querySelectorAll('.modal button')]
         .find((b) => ['稍后', '知道了', '下一条'].includes(b.textContent.trim()));
       return quiet ? quiet.textContent.trim() : 'waiting';`,
    );
    if (state === 'settled') return true;
    if (!['none', 'waiting'].includes(state)) {
      await checkA11y(s, `start-up pop-up (${state})`);
      // The dialog holds the focus: Tab goes round inside it to the button.
      await tabTo(s, state, 10);
      await pressKeys(s, KEY.ENTER);
    }
    return false;
  }, 20000);
}

const activeModule = (s) =>
  execute(s, `return document.querySelector('.nav button[aria-current="page"] > span')?.textContent;`);

describe('keyboard only', needsBackend, () => {
  const account = DEMO.dispatch;
  let s;
  before(async () => {
    resetAccount(account.username);
    s = await openApp(privateHome('keyboard'));
  });
  after(async () => s && closeApp(s));

  it('signs in, reads the agreement, sets the PIN, moves through the rail, locks and unlocks', async () => {
    await waitScreen(s, 'login');
    await checkA11y(s, 'login');

    // The account field has the focus; Tab goes on to the password and the box.
    assert.equal((await focused(s)).type, 'text');
    await pressKeys(s, account.username, KEY.TAB, account.password, KEY.TAB);
    assert.deepEqual(await focused(s).then((f) => [f.type, f.checked]), ['checkbox', false]);
    await pressKeys(s, KEY.SPACE);
    assert.equal((await focused(s)).checked, true);

    // The agreement opens from its link and closes with Escape, back on the link.
    await pressKeys(s, KEY.TAB);
    assert.equal((await focused(s)).text, '《用户协议》');
    await pressKeys(s, KEY.ENTER);
    await waitText(s, '.legal-bar span', '用户协议');
    assert.equal((await focused(s)).dialog, '用户协议');
    await checkA11y(s, 'legal reader');
    await pressKeys(s, KEY.ESCAPE);
    await waitFor(async () => !(await execute(s, `return document.querySelector('.legal-layer') !== null;`)));
    assert.equal((await focused(s)).text, '《用户协议》');

    await tabTo(s, '登录', 3);
    await pressKeys(s, KEY.ENTER);

    // The PIN: the first field has the focus; Enter in the second saves.
    await waitScreen(s, 'setup');
    await waitFor(async () => (await focused(s)).placeholder === '锁屏密码（4–8 位数字）');
    await checkA11y(s, 'PIN setup');
    await pressKeys(s, '2580', KEY.TAB, '2580', KEY.ENTER);
    await waitScreen(s, 'shell');
    await settleByKeys(s);
    await checkA11y(s, 'shell');
    // The pop-ups came by themselves: the focus ends on the rail's current entry.
    assert.equal((await focused(s)).text, '货主线索');
    // Tab goes down the rail; Enter or Space opens an entry.
    await tabTo(s, (f) => f.text.startsWith('订单'), 1);
    await pressKeys(s, KEY.ENTER);
    await waitFor(async () => (await activeModule(s)) === '订单');
    await checkA11y(s, 'orders by keyboard');
    await pressKeys(s, KEY.TAB);
    assert.match((await focused(s)).text, /^工作台/);
    await pressKeys(s, KEY.SPACE);
    await waitFor(async () => (await activeModule(s)) === '工作台');
    await checkA11y(s, 'workbench by keyboard');

    // The lock button locks; the PIN and Enter unlock, and the focus is back on the button.
    await tabTo(s, '锁屏');
    await pressKeys(s, KEY.ENTER);
    await waitScreen(s, 'locked');
    await waitFor(async () => (await focused(s)).placeholder === '锁屏密码');
    await checkA11y(s, 'lock dialog');
    // Tab and Shift+Tab go round inside the lock dialog, never to the shell under it.
    await pressKeys(s, [KEY.SHIFT, KEY.TAB]);
    assert.equal((await focused(s)).text, '退出登录');
    for (let i = 0; i < 5; i++) {
      await pressKeys(s, KEY.TAB);
      assert.equal((await focused(s)).dialog, '已锁屏');
    }
    await tabTo(s, (f) => f.placeholder === '锁屏密码', 5);
    await pressKeys(s, '2580', KEY.ENTER);
    await waitScreen(s, 'shell');
    assert.equal((await focused(s)).text, '锁屏');
  });
});
