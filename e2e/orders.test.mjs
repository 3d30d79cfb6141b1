// The orders screens end to end, as 李娜 and her manager 王建国 work them in
// the real window against the substitute backend's demo data: accepting,
// advancing and following up orders, claiming loads from the feed, a deal
// rejected and submitted again, search and filters with hostile rows.
//
// One window for the whole file; each journey starts from a reset of the
// account's demo orders and claim wait (backend local command).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, openApp, privateHome } from './lib/app.mjs';
import {
  DEMO,
  clickButton,
  exists,
  lockNow,
  resetAccount,
  saveScreenshot,
  settleStartup,
  signIn,
  signInWithPin,
  typeInto,
  waitElement,
  waitGone,
  waitScreen,
  waitText,
} from './lib/frame.mjs';
import {
  cards,
  chooseChip,
  chooseTab,
  detailAction,
  detailMeta,
  listSettled,
  notice,
  openCard,
  openModule,
  openOrders,
  resetOrders,
} from './lib/orders.mjs';
import { click, execute, sendKeys, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function sql(query) {
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', join(process.env.E2E_TMP, 'backend.db'), query], {
    encoding: 'utf8',
  }).trim();
}

function assertWindowShot(size, name) {
  assert.deepEqual([size.width, size.height], [1280, 820], `${name} screenshot size`);
}

const sales = DEMO.sales;
const manager = DEMO.manager;
const PIN = { [sales.username]: '2468', [manager.username]: '8080' };

describe('orders', needsBackend, () => {
  let s;
  let home;
  let receipt;

  before(async () => {
    for (const a of [sales, manager]) {
      resetAccount(a.username);
      resetOrders(a.username);
    }
    home = privateHome('orders');
    // A small real PNG (the backend checks the bytes against the type).
    receipt = join(home.base, '收款凭证.png');
    writeFileSync(
      receipt,
      Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
        'base64',
      ),
    );
    s = await openApp(home);
    await signInWithPin(s, sales, PIN[sales.username]);
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  /** The orders view built afresh: no search text, filters or selection left from a journey before. */
  async function freshOrders() {
    await openModule(s, '货主线索');
    await openOrders(s);
  }

  /** Signs out through the lock screen and in as `account` (PIN set on first use). */
  async function switchTo(account, first) {
    await lockNow(s);
    await clickButton(s, '退出登录', '.lock-dialog');
    if (first) {
      await signInWithPin(s, account, PIN[account.username]);
    } else {
      await signIn(s, account);
      await waitScreen(s, 'shell');
      await settleStartup(s);
    }
  }

  it('claims new loads on the first page and opens one of them', async () => {
    resetOrders(sales.username);
    await openModule(s, '订单');
    await openModule(s, '货主线索');
    const claim = async () => waitElement(s, '.claim-feed .feed-bar button.primary');
    await waitText(s, '.claim-feed .feed-bar button.primary', '更新货源');
    await waitFor(async () => !(await exists(s, '.claim-feed .empty')) || true);
    const rowCount = () => execute(s, `return document.querySelectorAll('.feed-rows .row-card').length;`);
    // The feed draws a long list in steps: a count is read once it has stopped growing.
    let last = -1;
    const settledCount = () =>
      waitFor(
        async () => {
          const n = await rowCount();
          const settled = n > 0 && n === last;
          last = n;
          return settled ? n : 0;
        },
        10000,
        300,
      );
    const before = await settledCount();
    await click(s, await claim());
    await waitText(s, '.claim-feed .banner.ok', /\S/);
    // Three new loads, and the next claim waits for the backend's pace.
    await waitFor(async () => (await settledCount()) === before + 3);
    await waitText(s, '.claim-feed .feed-bar button.primary', /^(一小时后|\d+分钟后)$/);
    assert.equal(await execute(s, `return document.querySelector('.claim-feed .feed-bar button.primary').disabled;`), true);
    assertWindowShot(await saveScreenshot(s, 'orders-feed'), 'orders-feed');
    await checkA11y(s, 'claim feed');

    const title = await execute(s, `return document.querySelector('.feed-rows .row-card .card-title').textContent;`);
    await click(s, await waitElement(s, '.feed-rows .row-card'));
    await waitText(s, '.nav button.active > span', '订单');
    await waitText(s, '.order-detail .detail-title', title);
    await checkA11y(s, 'claimed order');
  });

  it('accepts a pending order, takes an order to 送达, writes a follow-up and pins an order', async () => {
    resetOrders(sales.username);
    await freshOrders();
    await chooseTab(s, '待接单');
    assertWindowShot(await saveScreenshot(s, 'orders-pending'), 'orders-pending');
    await checkA11y(s, 'orders: pending');

    // Accept: the first card that can still be accepted.
    const acceptable = await execute(
      s,
      `return [...document.querySelectorAll('.order-list .row-card')]
         .findIndex((c) => [...c.querySelectorAll('button')].some((b) => b.textContent === '立即接单' && !b.disabled));`,
    );
    assert.ok(acceptable >= 0, 'a pending order that can be accepted');
    const route = (await cards(s))[acceptable].title;
    const accept = await execute(
      s,
      `return [...document.querySelectorAll('.order-list .row-card')][arguments[0]]
         .querySelector('.order-card-actions button');`,
      [acceptable],
    );
    await click(s, accept[ELEMENT]);
    await notice(s, '已接单');
    await waitText(s, '.orders-list-pane > .tabs button.on', '跟单中');
    await waitText(s, '.order-detail .detail-title', route);
    assert.match(await detailMeta(s), /跟单中/);

    // An order in transit, marked delivered from the detail's action bar.
    await chooseChip(s, '运输');
    const inTransit = await cards(s);
    assert.ok(inTransit.length > 0);
    await openCard(s, 0);
    const orderNo = (await detailMeta(s)).split(' · ')[0];
    await detailAction(s, '标记送达');
    await notice(s, '标记送达');
    await waitElement(s, '.order-detail .steps .step.on', '送达');
    assert.equal(await detailMeta(s).then((m) => m.startsWith(orderNo)), true);

    // A follow-up on the same order.
    await typeInto(s, '.order-detail textarea[placeholder="写这次沟通的结果"]', '货主说明天上午装车');
    await clickButton(s, '保存跟进', '.order-detail');
    await notice(s, '已写入跟进');
    await waitElement(s, '.order-detail .detail-followup', undefined);
    await waitFor(() =>
      execute(s, `return [...document.querySelectorAll('.order-detail .detail-followup')].some((f) => f.textContent.includes('货主说明天上午装车'));`),
    );
    assertWindowShot(await saveScreenshot(s, 'orders-following-detail'), 'orders-following-detail');
    await checkA11y(s, 'order detail, following');

    // Pin the first unpinned card from its own buttons.
    await chooseChip(s, '全部');
    const unpinned = (await cards(s)).find((c) => !c.pinned);
    const pin = await execute(
      s,
      `return [...[...document.querySelectorAll('.order-list .row-card')][arguments[0]].querySelectorAll('button')]
         .find((b) => b.textContent === '置顶');`,
      [unpinned.i],
    );
    await click(s, pin[ELEMENT]);
    await notice(s, '已置顶');
    await waitFor(async () => (await cards(s)).some((c) => c.title === unpinned.title && c.pinned));
  });

  it('submits a deal with a receipt, sees it rejected by the manager and submits it again', async () => {
    resetOrders(sales.username);
    resetOrders(manager.username);
    await freshOrders();
    await chooseTab(s, '跟单中');
    await chooseChip(s, '待提交成交');
    const ready = (await cards(s)).find((c) => c.text.includes('待提交成交') && !c.text.includes('成交被驳回'));
    assert.ok(ready, 'an order ready for its deal');
    await openCard(s, ready.i);
    const orderNo = (await detailMeta(s)).split(' · ')[0];

    const submitDeal = async (label) => {
      await detailAction(s, label);
      await waitElement(s, '.modal input[type=file]');
      await checkA11y(s, `deal dialog (${label})`);
      await sendKeys(s, await waitElement(s, '.modal input[type=file]'), receipt);
      await clickButton(s, '提交', '.modal');
      await waitGone(s, '.modal');
    };
    await submitDeal('提交成交');
    await waitText(s, '.order-detail .detail-head .meta', /成交审核|审核/);

    // The manager rejects it with a reason.
    await switchTo(manager, true);
    await openOrders(s);
    await chooseTab(s, '待我审批');
    const row = await waitElement(s, '.order-list .row-card', undefined);
    assert.ok(row);
    const approval = await waitFor(() =>
      execute(
        s,
        `return [...document.querySelectorAll('.order-list .row-card')]
           .find((c) => c.querySelector('.card-title').textContent === arguments[0]) || null;`,
        [orderNo],
      ),
    );
    await click(s, approval[ELEMENT]);
    await waitText(s, '.detail-approval .detail-title', orderNo);
    const reject = await waitElement(s, '.detail-approval button', '驳回');
    // Spaces alone are no reason.
    await typeInto(s, '.detail-approval textarea', '   ');
    assert.equal(await execute(s, 'return arguments[0].disabled;', [{ [ELEMENT]: reject }]), true);
    await typeInto(s, '.detail-approval textarea', '凭证看不清，请重新拍照');
    assertWindowShot(await saveScreenshot(s, 'orders-approval'), 'orders-approval');
    await checkA11y(s, 'approval');
    await click(s, reject);
    await notice(s, '已驳回');
    await waitText(s, '.orders-detail-pane .empty', '从左侧选择一条审批');

    // Back as 李娜: the rejection shows on the card and in the detail; submit again.
    await switchTo(sales, false);
    await openOrders(s);
    await chooseTab(s, '跟单中');
    const rejected = await waitFor(async () =>
      (await cards(s)).find((c) => c.text.includes('成交被驳回：凭证看不清，请重新拍照')),
    );
    await openCard(s, rejected.i);
    await waitText(s, '.order-detail .detail-main .banner.bad', '成交被驳回：凭证看不清，请重新拍照');
    await checkA11y(s, 'order detail, deal rejected');
    await submitDeal('重新提交成交');
    await waitText(s, '.order-detail .detail-head .meta', /审核/);
  });

  it('searches by phone digits and destination, filters 绿通 and stages, and shows hostile rows as text', async () => {
    resetOrders(sales.username);
    await freshOrders();
    await chooseTab(s, '跟单中');

    // By the digits of a shipper's number, typed with blanks.
    const [phone, dest] = sql(
      `SELECT contact_phone, dest FROM orders WHERE status = 'order_following' AND dest <> ''
         AND employee_id = (SELECT id FROM employees WHERE username = '${sales.username}') LIMIT 1`,
    ).split('|');
    const spaced = `${phone.slice(0, 3)} ${phone.slice(3, 7)} ${phone.slice(7)}`;
    await typeInto(s, '.order-search input[placeholder="客户、单号、电话"]', `${spaced}\uE007`);
    await waitFor(async () => {
      const list = await cards(s);
      return list.length >= 1 && list.every((c) => c.title.includes(dest) || c.text.includes(dest));
    });
    await typeInto(s, '.order-search input[placeholder="客户、单号、电话"]', '\uE007');
    await listSettled(s);

    // By destination.
    await typeInto(s, '.order-search input[placeholder="目的地"]', `北京\uE007`);
    await waitFor(async () => {
      const list = await cards(s);
      return list.length >= 1 && list.every((c) => c.text.includes('北京'));
    });
    await typeInto(s, '.order-search input[placeholder="目的地"]', '\uE007');
    await listSettled(s);

    // 绿通 keeps only green orders; a stage chip keeps only that stage.
    await click(s, await waitElement(s, '.order-filters button.green'));
    await waitFor(async () => {
      const list = await cards(s);
      return list.length >= 1 && list.every((c) => c.tags.includes('绿通'));
    });
    await checkA11y(s, 'orders: filtered');
    await click(s, await waitElement(s, '.order-filters button.green'));
    await chooseChip(s, '装货');
    const loading = await cards(s);
    assert.ok(loading.length >= 1);
    assert.ok(loading.every((c) => c.tags.includes('装货') || c.tags.some((t) => t.includes('装'))), JSON.stringify(loading.map((c) => c.tags)));
    await chooseChip(s, '全部');

    // Hostile rows: markup shows as text and builds no elements.
    await chooseTab(s, '待接单');
    const hostile = await waitFor(async () => (await cards(s)).find((c) => c.text.includes('<script>')));
    assert.ok(hostile);
    assert.equal(await execute(s, `return document.querySelectorAll('.order-list script, .order-list iframe, .order-list img').length;`), 0);
    await openCard(s, hostile.i);
    assert.equal(await execute(s, `return document.querySelectorAll('.order-detail script, .order-detail iframe, .order-detail img').length;`), 0);
    assert.equal(await execute(s, 'return window.__krInjected === undefined;'), true);
    await checkA11y(s, 'order detail, hostile row');
  });

  it('warns about a virtual number when saving a shipper to the address book', async () => {
    resetOrders(sales.username);
    await freshOrders();
    await chooseTab(s, '跟单中');
    // The seeded following order whose shipper number starts with 170.
    const orderNo = sql(
      `SELECT order_no FROM orders WHERE status = 'order_following' AND contact_phone LIKE '170%'
         AND employee_id = (SELECT id FROM employees WHERE username = '${sales.username}') LIMIT 1`,
    );
    assert.ok(orderNo, 'a seeded order with a 170 number');
    const card = await waitFor(async () => (await cards(s)).find((c) => c.text.includes(orderNo)));
    await openCard(s, card.i);
    await clickButton(s, '存货主', '.order-detail');
    await waitText(s, '.modal .banner.bad', '可能是虚拟号，过期后打不通，建议改成真号再存');
    await waitElement(s, '.modal button', '仍要保存');
    assertWindowShot(await saveScreenshot(s, 'orders-save-contact'), 'orders-save-contact');
    await checkA11y(s, 'save contact dialog');
    // Escape does not close it (typing would be lost); 取消 does.
    await sendKeys(s, await waitElement(s, '.modal input[placeholder="姓名"]'), '\uE00C');
    assert.equal(await exists(s, '.modal'), true);
    await clickButton(s, '取消', '.modal');
    await waitGone(s, '.modal');
  });
});
