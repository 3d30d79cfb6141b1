// Self-entered orders and the reference card in the real window: a chat
// message pasted into "录入订单", a template with a field missing, the
// estimate and the confirmation text of a demo order, a returning shipper's
// profit chart.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { checkA11y } from './lib/a11y.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  clickButton,
  readClipboard,
  resetAccount,
  saveScreenshot,
  signInWithPin,
  waitElement,
  waitText,
} from './lib/frame.mjs';
import { chooseTab, listSettled, openCard, cards, openOrders, resetOrders } from './lib/orders.mjs';
import { execute, sendKeys, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const dialog = '.modal[aria-label="录入订单"]';

// A pasted message keeps its line breaks: set as one edit, not typed.
async function setField(s, css, value) {
  await setFieldValue(s, await waitElement(s, css), value);
}

/** The form's inputs by their label. */
const formValues = (s) =>
  execute(
    s,
    `const out = {};
     for (const l of document.querySelectorAll('${dialog} label.field')) {
       const input = l.querySelector('input, textarea');
       if (input && input.placeholder === '') out[l.firstChild.textContent.trim()] = input.value;
     }
     return out;`,
  );

async function setLabelled(s, label, value) {
  const el = await waitFor(() =>
    execute(
      s,
      `return [...document.querySelectorAll('${dialog} label.field')]
         .find((l) => l.firstChild.textContent.trim() === arguments[0])?.querySelector('input, textarea') || null;`,
      [label],
    ),
  );
  await setFieldValue(s, el, value);
}

async function withSignedIn(tag, account, pin, fn) {
  resetAccount(account.username);
  resetOrders(account.username);
  const s = await openApp(privateHome(tag));
  try {
    await signInWithPin(s, account, pin);
    await openOrders(s);
    await fn(s);
  } finally {
    await closeApp(s);
  }
}

const CHAT = [
  '【整车】急走',
  '装货：山东临沂',
  '卸货：浙江义乌',
  '货物：纸箱 8吨',
  '车长：6米8 厢车',
  '时间：明天',
  '电话：13912345678',
  '联系人：王经理',
  '运费：3200',
].join('\r\n');

describe('self-entered orders', needsBackend, () => {
  it('fills the form from a pasted chat message and opens the new order under 跟单中', async () => {
    await withSignedIn('entry-paste', DEMO.sales, '3690', async (s) => {
      await clickButton(s, '录入订单', '.orders-view');
      await waitElement(s, dialog);
      await checkA11y(s, 'order entry');
      await setField(s, `${dialog} textarea[placeholder="贴微信里的一段话，或按下面模板改一改"]`, CHAT);
      await clickButton(s, '识别并填入', dialog);
      await waitText(s, `${dialog} .banner.ok`, /^已填入/);
      const form = await formValues(s);
      assert.equal(form['电话'], '13912345678');
      assert.equal(form['出发地'], '山东临沂');
      assert.equal(form['目的地'], '浙江义乌');
      assert.equal(form['车长'], '6.8');
      assert.equal(form['运费'], '3200');
      assert.match(form['装货时间'], /^\d{4}-\d{2}-\d{2}$/);
      await saveScreenshot(s, 'entry-filled');

      // The employee corrects the freight before sending.
      await setLabelled(s, '运费', '3300');
      await clickButton(s, '录入并找车', dialog);
      await waitFor(async () => !(await execute(s, `return document.querySelector('${dialog}') !== null;`)), 15000);
      await waitText(s, '.orders-list-pane > .tabs button.on', /跟单中/);
      await waitText(s, '.orders-detail-pane', /自录 · 员工自己录入/);
      await waitText(s, '.orders-detail-pane .reference-card', /本单参考/);
      await waitText(s, '.orders-detail-pane', /山东临沂/);
      await checkA11y(s, 'self-entered order');
    });
  });

  it('refuses a template with the destination cleared, then creates it once filled', async () => {
    await withSignedIn('entry-template', DEMO.sales, '3690', async (s) => {
      await clickButton(s, '录入订单', '.orders-view');
      await waitElement(s, dialog);
      await clickButton(s, '口语', dialog);
      await waitText(s, `${dialog} .banner.ok`, /^已填入/);
      const form = await formValues(s);
      assert.equal(form['出发地'], '杭州');
      assert.equal(form['目的地'], '成都');
      await setLabelled(s, '目的地', '');
      await clickButton(s, '录入并找车', dialog);
      await waitText(s, `${dialog} .banner.bad`, '联系人、电话、出发地、目的地要填全');
      await checkA11y(s, 'order entry, refused');
      await setLabelled(s, '目的地', '成都');
      await clickButton(s, '录入并找车', dialog);
      await waitFor(async () => !(await execute(s, `return document.querySelector('${dialog}') !== null;`)), 15000);
      await waitText(s, '.orders-detail-pane', /自录 · 员工自己录入/);
      await waitText(s, '.orders-detail-pane', /杭州/);
    });
  });

  it("reads the estimate of a 9.6 m / 300 km order and copies its confirmation text", async () => {
    await withSignedIn('entry-card', DEMO.sales, '3690', async (s) => {
      await openShipperOrder(s, '孙立军');
      const card = '.orders-detail-pane .reference-card';
      await waitText(s, card, /本单参考/);
      const text = await execute(s, `return document.querySelector('${card}').textContent;`);
      assert.ok(text.includes('9.6 米 × 300 公里，对外参考 ¥1500–¥1650。 成本底大约 ¥1140。'), text);
      assert.ok(text.includes('手写口径：9.6 米在 300 公里以内，大约 2100 到 2300 元才值得看。'), text);
      await checkA11y(s, 'order with its reference card');
      await clickButton(s, '复制确认文案', card);
      await waitText(s, `${card} button`, '已复制');
      const copied = await readClipboard(s);
      assert.match(copied, /济南/);
      assert.match(copied, /徐州/);
      assert.doesNotMatch(copied, /1\d{10}/, 'the shipper\'s number stays out of the confirmation text');
    });
  });

  it("shows a returning shipper's profit chart with the employee's own deals", async () => {
    await withSignedIn('entry-chart', DEMO.sales, '3690', async (s) => {
      await openShipperOrder(s, '王红霞');
      const card = '.orders-detail-pane .reference-card';
      await waitText(s, card, /你自己做过的/);
      const bars = await execute(s, `return document.querySelectorAll('${card} .profit-bar').length;`);
      assert.equal(bars, 5);
      // The chart sits below the fold of the detail: bring it into the picture.
      await execute(s, `document.querySelector('${card} .profit-box').scrollIntoView({ block: 'center' });`);
      await saveScreenshot(s, 'entry-profit-chart');
      await checkA11y(s, 'profit chart');

      // An order whose fields hold markup: the detail and its card show it as text.
      await openShipperOrder(s, '吴刚');
      await waitText(s, card, /本单参考/);
      const markup = await execute(
        s,
        `const c = document.querySelector('.orders-detail-pane');
         return {text: c.textContent.includes('<b>高栏</b>'), elements: c.querySelectorAll('script, img, a[href^="javascript"]').length};`,
      );
      assert.deepEqual(markup, { text: true, elements: 0 });
      await saveScreenshot(s, 'entry-hostile-card');
    });
  });
});

/** Finds the contact's order under 跟单中 through the search field and opens it. */
async function openShipperOrder(s, contact) {
  await chooseTab(s, '跟单中');
  const search = '.orders-view input[placeholder="客户、单号、电话"]';
  await setField(s, search, contact);
  // The list searches on Enter.
  await sendKeys(s, await waitElement(s, search), '\uE007');
  await waitFor(async () => {
    const list = await cards(s);
    return list.length > 0 && list.every((c) => c.text.includes(contact));
  }, 15000);
  await openCard(s, 0);
  await listSettled(s);
}

