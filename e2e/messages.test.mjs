// The message center in the real window: an order notification opens its
// order, "全部已读" drops the badge, the calls tab keeps the work phone,
// filters drivers and copies a number; announcements are read once per device.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  backendCommand,
  clickButton,
  resetAccount,
  saveScreenshot,
  signInWithPin,
  waitElement,
  waitScreen,
  waitText,
} from './lib/frame.mjs';
import { openModule } from './lib/orders.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

const sales = DEMO.sales;

const messagesBadge = () =>
  `const b = [...document.querySelectorAll('.nav button')].find((x) => x.querySelector('span')?.textContent === '消息');
   return b ? b.textContent.replace('消息', '') : null;`;

async function chooseMessagesTab(s, label) {
  await click(s, await waitElement(s, '.messages-view .messages-head .tabs button', label));
  await waitText(s, '.messages-view .messages-head .tabs button.on', label);
}

describe('message center', needsBackend, () => {
  let s;
  let home;

  before(async () => {
    resetAccount(sales.username);
    backendCommand('--reset-messages', sales.username);
    home = privateHome('messages');
    s = await openApp(home);
    // Signing in answers the three announcements (and the lead reminders).
    await signInWithPin(s, sales, '1470');
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  it('opens an order from its notification and reads everything', async () => {
    await openModule(s, '消息');
    await waitElement(s, '.messages-view .message-list');
    await saveScreenshot(s, 'messages-inbox');
    await checkA11y(s, 'message center');
    // The first notification that offers "打开订单".
    const opened = await waitFor(() =>
      execute(
        s,
        `const rows = [...document.querySelectorAll('.messages-view .message-list > *')];
         for (const row of rows) {
           row.click();
           const open = [...document.querySelectorAll('.messages-view .split > .pane:last-child button')]
             .find((b) => b.textContent === '打开订单');
           if (open) return true;
         }
         return false;`,
      ),
    );
    assert.ok(opened);
    await clickButton(s, '打开订单', '.messages-view .split > .pane:last-child');
    await waitText(s, '.nav button.active > span', '订单');
    await waitElement(s, '.orders-detail-pane .order-detail');
    await checkA11y(s, 'order opened from a message');

    await openModule(s, '消息');
    await clickButton(s, '全部已读', '.messages-view');
    await waitFor(() => execute(s, `return !document.querySelector('.messages-view .message-list .tag.bad')`));
    // The rail's badge drops at the next refresh (every 30 s).
    await waitFor(async () => (await execute(s, messagesBadge())) === '', 40000, 1000);
  });

  it('saves the work phone, filters drivers and copies a number in the calls tab', async () => {
    await chooseMessagesTab(s, '公告');
    await saveScreenshot(s, 'messages-announce');
    await checkA11y(s, 'announcements');
    await chooseMessagesTab(s, '通话');
    const phone = await waitElement(s, '.messages-view .message-phone input');
    await setFieldValue(s, phone, '13812345678');
    await clickButton(s, '保存号码', '.messages-view');
    await waitText(s, '.messages-view .banner.ok', '工作手机已保存');
    const shownPhone = () => execute(s, `return document.querySelector('.messages-view .message-phone input').value`);
    assert.equal(await shownPhone(), '13812345678');
    // Kept by the backend: the tab loads it again.
    await chooseMessagesTab(s, '通知');
    await chooseMessagesTab(s, '通话');
    await waitFor(async () => (await shownPhone()) === '13812345678');

    await click(s, await waitElement(s, '.messages-view .split .tabs button', '司机'));
    await waitFor(() => execute(s, `return document.querySelectorAll('.messages-view .message-list > *').length > 0`));
    const parties = await execute(s, `return [...document.querySelectorAll('.messages-view .message-list > *')].map((r) => r.textContent)`);
    assert.ok(parties.every((t) => t.includes('司机')), JSON.stringify(parties.slice(0, 3)));
    await saveScreenshot(s, 'messages-calls');
    await checkA11y(s, 'calls');
    // The first call with a number on file.
    const copied = await waitFor(() =>
      execute(
        s,
        `for (const row of document.querySelectorAll('.messages-view .message-list > *')) {
           row.click();
           const copy = [...document.querySelectorAll('.messages-view .split > .pane:last-child button')]
             .find((b) => b.textContent === '复制号码');
           if (copy) return true;
         }
         return false;`,
      ),
    );
    assert.ok(copied);
    await clickButton(s, '复制号码', '.messages-view .split > .pane:last-child');
    await waitText(s, '.messages-view .banner.ok', /^已复制 \d{7,}$/);
  });

  it('shows no announcement again after a restart on this device', async () => {
    await closeApp(s);
    s = await openApp(home);
    await waitScreen(s, 'shell');
    // The lead reminders may come back; the announcements do not.
    await waitFor(() => execute(s, `return document.querySelector('.app')?.dataset.startup !== undefined`));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const titles = await execute(s, `return [...document.querySelectorAll('.modal .modal-head h2')].map((h) => h.textContent)`);
    assert.ok(!titles.some((t) => /^公告/.test(t)), JSON.stringify(titles));
    await checkA11y(s, 'shell after a restart');
  });
});
