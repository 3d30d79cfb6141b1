// Drivers in the real window: a dispatcher's following order in 找车 with its
// recommended drivers (a number shown, the list exported through the native
// save-as dialog and read back as a spreadsheet would), a recommended driver
// taken into "配车" with licences and eight portraits; and the workbench's
// driver finder copying a number.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { invoke, privateHome, withApp } from './lib/app.mjs';
import { labelledField, openTile, pngFiles, readCsv, sqlValue } from './lib/dispatch.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  clickButton,
  readClipboard,
  resetAccount,
  saveScreenshot,
  sendKeys,
  signInWithPin,
  storedSession,
  waitElement,
  waitGone,
  waitText,
} from './lib/frame.mjs';
import { cards, chooseChip, chooseTab, detailMeta, notice, openCard, openOrders, resetOrders } from './lib/orders.mjs';
import { answerSaveDialog } from './lib/save.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const CARD = '.order-detail .recommendations';

async function backendGet(s, path, query = {}) {
  const { token } = await storedSession(s);
  const r = await invoke(s, 'api_call', { method: 'GET', path, query, body: null, token });
  assert.ok(r.ok, `${path}: ${r.error}`);
  return r.value;
}

/** Opens, among the 找车 orders, the first whose recommendations have the prior-deal group. */
async function openOrderWithPriorDrivers(s) {
  const list = await cards(s);
  assert.ok(list.length > 0, 'no following order in 找车');
  for (const c of list) {
    await openCard(s, c.i);
    await waitFor(() => execute(s, `return !document.querySelector('${CARD}')?.textContent.includes('正在匹配司机…');`));
    const prior = await execute(s, `return [...document.querySelectorAll('${CARD} h4')].map((h) => h.textContent);`);
    if (prior[0] === '以前给这位货主跑过') return;
  }
  assert.fail('no 找车 order recommends drivers who ran for its shipper');
}

// The detail's action bar stays over the top of the pane: a button scrolled
// just under it cannot be clicked.
const exportButtonToMiddle = (s) =>
  execute(
    s,
    `[...document.querySelectorAll('${CARD} button')].find((b) => b.textContent.trim() === '导出').scrollIntoView({ block: 'center' });`,
  );

/** Clicks an element of the card once it is in the middle of the pane, clear of the action bar. */
async function clickInMiddle(s, element) {
  await execute(s, `arguments[0].scrollIntoView({ block: 'center' });`, [element]);
  await click(s, element['element-6066-11e4-a52e-4f735466cecf']);
}

const cardTexts = (s) =>
  execute(
    s,
    `return [...document.querySelectorAll('${CARD} .driver-card')].map((c) => ({
       name: c.querySelector('.card-title, b, strong')?.textContent ?? '',
       phone: c.querySelector('.phone-num')?.textContent ?? '',
       html: c.innerHTML,
     }));`,
  );

describe('drivers', needsBackend, () => {
  it('张伟: shows a number, exports the recommendations, assigns a recommended driver with documents', async () => {
    const account = DEMO.dispatch;
    resetAccount(account.username);
    resetOrders(account.username);
    const home = privateHome('drivers');
    await withApp(home, async (s) => {
      await signInWithPin(s, account, '4826');
      await openOrders(s);
      await chooseTab(s, '跟单中');
      await chooseChip(s, '找车');
      await openOrderWithPriorDrivers(s);
      await checkA11y(s, 'order detail with recommended drivers');
      await execute(s, `document.querySelector('${CARD}').scrollIntoView({ block: 'center' });`);
      await saveScreenshot(s, 'drivers-recommendations');

      const orderNo = (await detailMeta(s)).split(' · ')[0];
      const following = await backendGet(s, '/orders', { tab: 'following' });
      const orderId = (following.items ?? []).find((o) => o.orderNo === orderNo)?.id;
      assert.ok(orderId > 0, `order ${orderNo} not in the following list`);

      // Backend text stays text: no card grew elements out of a driver's name.
      const before = await cardTexts(s);
      for (const c of before) assert.ok(!/<script|<img/i.test(c.html.replace(/&lt;/g, '')), c.html);

      // 显示号码 on the first masked driver: the digits replace the mask.
      const masked = before.findIndex((c) => c.phone.includes('*'));
      assert.ok(masked >= 0, 'every recommended number is already shown');
      const showButtons = await execute(
        s,
        `return [...document.querySelectorAll('${CARD} .driver-card')].map((c) =>
           [...c.querySelectorAll('button')].find((b) => b.textContent.trim() === '显示号码') || null);`,
      );
      await clickInMiddle(s, showButtons[masked]);
      await waitFor(async () => {
        const now = await cardTexts(s);
        return /^\d{7,}$/.test(now[masked].phone);
      });

      // 导出: every number revealed one after another, then the native save-as dialog.
      const target = join(home.env.HOME, 'recommended.csv');
      await exportButtonToMiddle(s);
      await clickButton(s, '导出', CARD);
      await answerSaveDialog('导出推荐司机', target);
      const count = before.length;
      await notice(s, `已导出 ${count} 位司机`);
      const csv = readCsv(target);
      const raw = readFileSync(target, 'utf8');
      assert.ok(csv.bom, 'the file starts with the byte-order mark');
      assert.equal(raw.split('\ufeff').length, 2, 'exactly one byte-order mark');
      assert.equal(csv.endsWithNewline, false);
      assert.deepEqual(csv.rows[0], ['姓名', '电话', '车牌', '车型车长', '常跑', '合作单数', '说明']);
      assert.equal(csv.rows.length, count + 1);
      // The backend's order, not the screen's groups; every number revealed.
      const answer = await backendGet(s, `/orders/${orderId}/driver-recommendations`);
      const backendNames = answer.items.filter((d) => d && d.phone).map((d) => d.name ?? '');
      const fileNames = csv.rows.slice(1).map((r) => (r[0].startsWith("'") && /^'[=+\-@\t\r]/.test(r[0]) ? r[0].slice(1) : r[0]));
      assert.deepEqual(fileNames, backendNames);
      for (const r of csv.rows.slice(1)) assert.match(r[1], /^\d{7,}$/, `number of ${r[0]}`);
      for (const r of csv.rows.slice(1)) {
        for (const cell of [r[0], r[2], r[3], r[4], r[6]]) assert.ok(!/^[=+\-@\t\r]/.test(cell), `formula cell ${cell}`);
      }
      await saveScreenshot(s, 'drivers-exported');

      // 有空 · 选用 on the first driver: "配车" opens seeded with the revealed number.
      const first = await cardTexts(s);
      await clickInMiddle(
        s,
        await execute(
          s,
          `return [...document.querySelectorAll('${CARD} .driver-card button')].find((b) => b.textContent.trim() === '有空 · 选用');`,
        ),
      );
      const dialog = '.modal[aria-label="配车"]';
      await waitElement(s, dialog);
      const seeded = await execute(
        s,
        `const d = document.querySelector('${dialog}');
         const byLabel = (t) => [...d.querySelectorAll('label')].find((l) => l.firstChild?.textContent.trim() === t)?.querySelector('input, select');
         return {phone: byLabel('司机电话').value, name: byLabel('司机姓名').value};`,
      );
      assert.match(seeded.phone, /^\d{7,}$/);
      assert.ok(first.some((c) => c.phone === seeded.phone));

      const field = (label) => labelledField(s, dialog, label);
      if (seeded.name.trim() === '') await sendKeys(s, await field('司机姓名'), '王师傅');
      await setFieldValue(s, await field('交易渠道'), 'online_third');
      await waitFor(() => execute(s, `return document.querySelector('${dialog}').textContent.includes('平台订单号');`));
      await setFieldValue(s, await field('平台'), 'other');
      await sendKeys(s, await field('其他平台名称'), '抖音货运');
      await sendKeys(s, await field('平台订单号'), 'DY-20261216-0042');
      await sendKeys(s, await field('货主价'), '5200');
      await sendKeys(s, await field('司机价'), '4700');
      const [vehicle, driver, ...portraits] = pngFiles(
        home.base,
        '行驶证.png',
        '驾驶证.png',
        ...Array.from({ length: 8 }, (_, i) => `人像${i + 1}.png`),
      );
      await sendKeys(s, await field('行驶证'), vehicle);
      await sendKeys(s, await field('驾驶证'), driver);
      await sendKeys(s, await field('司机人像（最多 6 张）'), portraits.join('\n'));
      await checkA11y(s, '配车 on 第三方线上 / 其他');
      await saveScreenshot(s, 'drivers-assign-dialog');
      await clickButton(s, '确认配车', dialog);
      await waitGone(s, dialog, 30000);

      // The order now carries its driver and has moved to 已配车.
      await waitElement(s, '.order-detail h3.card-title', '已配司机');
      await waitFor(async () => (await detailMeta(s)).includes(orderNo));
      const stage = await execute(s, `return document.querySelector('.order-detail')?.textContent ?? '';`);
      assert.match(stage, /已配车/);
      await saveScreenshot(s, 'drivers-assigned');
      // Six portraits went up, the first six of the eight chosen.
      const docs = JSON.parse(sqlValue(`SELECT driver_documents FROM orders WHERE id = ${Number(orderId)}`));
      assert.equal(docs.extraImages.portrait.length, 6);
    });
  });

  it('李娜: drivers with markup, commas, quotes, line breaks and formulas show as text and export safely', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    resetOrders(account.username);
    const home = privateHome('drivers-hostile');
    await withApp(home, async (s) => {
      await signInWithPin(s, account, '4827');
      await openOrders(s);
      await chooseTab(s, '跟单中');
      await chooseChip(s, '找车');
      // The demo's odd drivers run 东莞 → 长沙.
      const i = (await cards(s)).find((c) => c.title === '东莞 → 长沙')?.i;
      assert.ok(i !== undefined, 'no 东莞 → 长沙 order in 找车');
      await openCard(s, i);
      await waitFor(() => execute(s, `return document.querySelectorAll('${CARD} .driver-card').length > 0;`));
      const names = await execute(
        s,
        `return [...document.querySelectorAll('${CARD} .driver-card')].map((c) => c.querySelector('.row').firstElementChild.textContent);`,
      );
      assert.ok(names.includes("<script>alert('司机')</script>王师傅"), names.join(' | '));
      assert.ok(names.includes('司机'), 'a driver without a name shows 司机');
      assert.equal(await execute(s, `return document.querySelectorAll('${CARD} script, ${CARD} a').length;`), 0);
      await checkA11y(s, 'recommended drivers with odd names');
      await execute(s, `document.querySelector('${CARD}').scrollIntoView({ block: 'center' });`);
      await saveScreenshot(s, 'drivers-hostile');

      const target = join(home.env.HOME, 'odd.csv');
      await exportButtonToMiddle(s);
      await clickButton(s, '导出', CARD);
      await answerSaveDialog('导出推荐司机', target);
      await notice(s, /^已导出 \d+ 位司机$/);
      const rows = readCsv(target).rows.slice(1);
      const cell = (start) => rows.find((r) => r[0].startsWith(start))?.[0];
      // Quotes, commas and line breaks come back whole; formulas stay text.
      assert.equal(cell('"老周'), '"老周"车队');
      assert.equal(cell('刘,'), '刘,师傅');
      assert.equal(cell('陈师傅'), '陈师傅\n夜里也能跑');
      assert.equal(cell("'=HYPERLINK"), `'=HYPERLINK("http://example.com","点我")`);
      for (const start of ["'+86", "'-1+1", "'@SUM"]) assert.ok(cell(start), `${start} not neutralised`);
      for (const r of rows) assert.ok(!/^[=+\-@\t\r]/.test(r[0]), r[0]);
    });
  });

  it('陈静: a driver revealed on one order shows unmasked on another, without a second reveal', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    resetOrders(account.username);
    const reveals = () =>
      Number(
        sqlValue(
          `SELECT COUNT(*) FROM call_reveals r JOIN employees e ON e.id = r.employee_id WHERE e.username = '${account.username}' AND r.party = 'driver'`,
        ),
      );
    await withApp(privateHome('drivers-revealed'), async (s) => {
      await signInWithPin(s, account, '5182');
      await openOrders(s);
      await chooseTab(s, '跟单中');
      await chooseChip(s, '找车');
      const list = (await cards(s)).map((c) => ({ i: c.i, no: /LC\d+/.exec(c.text)?.[0] })).filter((c) => c.no);
      /** Opens the order and answers its recommended drivers once they have loaded. */
      const drivers = async (order) => {
        await openCard(s, order.i);
        await waitFor(async () => (await detailMeta(s)).startsWith(order.no));
        await waitFor(() => execute(s, `const c = document.querySelector('${CARD}'); return !!c && !c.textContent.includes('正在匹配司机…');`));
        return cardTexts(s);
      };
      // Two loads in 找车 that recommend the same driver, still masked.
      const seen = [];
      let pair;
      for (const order of list.slice(0, 8)) {
        const masked = (await drivers(order)).filter((c) => c.phone.includes('*')).map((c) => c.name);
        const once = new Set(masked.filter((n) => n && masked.indexOf(n) === masked.lastIndexOf(n)));
        for (const [earlier, names] of seen) {
          const name = [...names].find((n) => once.has(n));
          if (name) pair = { a: earlier, b: order, name };
        }
        if (pair) break;
        seen.push([order, once]);
      }
      assert.ok(pair, 'no two loads in 找车 recommend the same driver');

      await drivers(pair.a);
      const button = await execute(
        s,
        `return [...document.querySelectorAll('${CARD} .driver-card')].find((c) => c.querySelector('.card-title, b, strong')?.textContent === arguments[0])
           ?.querySelector('button') ?? null;`,
        [pair.name],
      );
      assert.ok(button, `${pair.name} has no 显示号码`);
      const before = reveals();
      await clickInMiddle(s, button);
      const shown = await waitFor(async () => {
        const c = (await cardTexts(s)).find((d) => d.name === pair.name);
        return /^\d{7,}$/.test(c?.phone ?? '') && c.phone;
      });
      assert.equal(reveals(), before + 1);

      // The other load: the same driver comes unmasked at once, and no number was fetched again.
      const other = (await drivers(pair.b)).find((c) => c.name === pair.name);
      assert.equal(other?.phone, shown);
      assert.equal(reveals(), before + 1);
      await saveScreenshot(s, 'drivers-revealed-again');
    });
  });

  it('李娜: 找司机 finds drivers by place and truck and copies a number', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    await withApp(privateHome('finder'), async (s) => {
      await signInWithPin(s, account, '7391');
      await openTile(s, '找司机');
      await sendKeys(s, await labelledField(s, '.stage-body', '始发地'), '苏州');
      await click(s, await waitElement(s, '[role=group][aria-label="车型"] button', '高栏'));
      await clickButton(s, '查找', '.stage-body');
      await waitFor(() => execute(s, `return document.querySelectorAll('.stage-body .card').length > 0 || !!document.querySelector('.banner.bad');`));
      assert.equal(await execute(s, `return document.querySelector('.banner.bad')?.textContent ?? '';`), '');
      await checkA11y(s, 'driver finder with matches');
      await saveScreenshot(s, 'drivers-finder');
      const copy = await waitElement(s, '.stage-body .card button', '复制号码');
      await click(s, copy);
      const banner = await waitText(s, '.banner.ok', /^已复制：\d{7,}$/);
      const digits = String(banner).replace('已复制：', '');
      assert.equal(await readClipboard(s), digits);
    });
  });
});

