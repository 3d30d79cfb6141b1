// The workbench in the real window: a salesperson's day from 工作台 (figures
// per period, the lead lane and its page, a to-do opening the leads view and
// back), and the manager's approvals, other-lane orders and team tile.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { HOLD_BRIDGE, invoke, privateHome, withApp } from './lib/app.mjs';
import {
  DEMO,
  backendCommand,
  clickButton,
  resetAccount,
  saveScreenshot,
  signInWithPin,
  storedSession,
  waitElement,
  waitText,
} from './lib/frame.mjs';
import { leadRows, leadsSettled, resetLeads } from './lib/leads.mjs';
import { openModule, resetOrders } from './lib/orders.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const LEAD_PREFIXES = ['booked-', 'lead-', 'return-', 'hold-', 'claim-'];
const laneOf = (item) =>
  ['lead', 'contact', 'other', 'review'].includes(item.lane)
    ? item.lane
    : LEAD_PREFIXES.some((p) => item.id.startsWith(p))
      ? 'lead'
      : /^(appt|contact)-/.test(item.id)
        ? 'contact'
        : 'other';

/** One backend call with the window's own session, as the page would make it. */
async function backendGet(s, path) {
  const { token } = await storedSession(s);
  const r = await invoke(s, 'api_call', { method: 'GET', path, query: {}, body: null, token });
  assert.ok(r.ok, `${path}: ${r.error}`);
  return r.value;
}

/** Counts the page's GET calls per path from now on. */
async function countCalls(s) {
  await execute(
    s,
    `${HOLD_BRIDGE}
     const post = kr.postMessage.bind(kr);
     window.__calls = {};
     kr.postMessage = (m) => {
       if (m.cmd === 'api_call' && m.args.method === 'GET') {
         window.__calls[m.args.path] = (window.__calls[m.args.path] || 0) + 1;
       }
       return post(m);
     };`,
  );
}
const callCount = (s, path) => execute(s, `return (window.__calls || {})[arguments[0]] || 0;`, [path]);

/** Waits until the home page shows its figures (the work-done answer is in). */
async function homeLoaded(s) {
  await waitElement(s, '.workbench-home');
  await waitFor(() =>
    execute(
      s,
      `const v = document.querySelectorAll('.workbench-home .stat-grid .stat > :last-child');
       return v.length === 4 && [...v].every((e) => e.textContent !== '—');`,
    ),
  );
}

const statValues = (s) =>
  execute(
    s,
    `return [...document.querySelectorAll('.workbench-home .stat-grid .stat')]
       .map((t) => [t.firstElementChild.textContent, t.lastElementChild.textContent]);`,
  );

const buttonTexts = (s, css) =>
  execute(s, `return [...document.querySelectorAll(arguments[0])].map((b) => b.textContent.trim());`, [css]);

async function clickRow(s, css, i) {
  const el = await execute(s, `return document.querySelectorAll(arguments[0])[arguments[1]] || null;`, [css, i]);
  assert.ok(el, `no row ${i} in ${css}`);
  await click(s, el[ELEMENT]);
}

describe('workbench', needsBackend, () => {
  it("李娜: figures per period, the lead lane's page, a returning lead opened and home reloaded", async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    resetLeads(account.username);
    backendCommand('--reset-workbench', account.username);
    await withApp(privateHome('workbench-sales'), async (s) => {
      await signInWithPin(s, account, '2580');
      await openModule(s, '工作台');
      await homeLoaded(s);

      // 本周: the week's figures as the backend counts them.
      const done = await backendGet(s, '/me/work-done');
      await clickButton(s, '本周', '.workbench-home .tabs');
      await waitText(s, '.workbench-home .tabs button.on', '本周');
      const w = done.week;
      assert.deepEqual(await statValues(s), [
        ['线索', String(w.leads)],
        ['成交', String(w.deals)],
        ['纠错', String(w.corrections)],
        ['合计', String(w.total)],
      ]);

      // The lead lane: its count, two rows and what is left over.
      const todos = await backendGet(s, '/me/todos');
      const leadItems = todos.items.filter((t) => t.id && laneOf(t) === 'lead');
      const leadCount = Math.max(todos.leadCount, leadItems.length);
      const rest = leadCount - leadItems.length;
      assert.ok(rest > 0, 'the demo lists fewer lead to-dos than it counts');
      assert.ok(
        (await buttonTexts(s, '.workbench-home .tabs button')).includes(`线索 ${leadCount}`),
        'lead lane button with its count',
      );
      await waitFor(async () => (await buttonTexts(s, '.workbench-home .todo-row')).length === 2);
      await waitText(s, '.workbench-home .todo-more', `查看全部 · 还有 ${rest} 条`);
      // The tiles: all but 团队管理, the leads tile with its badge.
      const tiles = await execute(
        s,
        `return [...document.querySelectorAll('.workbench-home .module')].map((m) =>
           [m.querySelector('b').textContent, m.querySelector('.badge')?.textContent ?? '']);`,
      );
      assert.equal(tiles.length, 11);
      assert.ok(!tiles.some(([t]) => t === '团队管理'));
      const badge = todos.leadBadge > 99 ? '99+' : todos.leadBadge > 0 ? String(todos.leadBadge) : '';
      assert.deepEqual(
        tiles.find(([t]) => t === '货主线索'),
        ['货主线索', badge],
      );
      await saveScreenshot(s, 'workbench-home-sales');
      await checkA11y(s, 'workbench home');

      // The lane page lists every listed lead to-do, markup shown as text.
      await click(s, await waitElement(s, '.workbench-home .todo-more'));
      await waitText(s, '.stage-head h1, .stage-head .title, .stage-head', /线索待办/);
      await waitFor(async () => (await buttonTexts(s, '.todo-list .todo-row')).length === leadItems.length);
      await waitText(s, '.todo-more', `还有 ${rest} 条，打开对应页面`);
      const markup = await execute(
        s,
        `const rows = [...document.querySelectorAll('.todo-list .todo-row')];
         return {text: rows.some((r) => r.textContent.includes('<img')), images: document.querySelectorAll('.todo-list img').length};`,
      );
      if (leadItems.some((t) => String(t.title).includes('<img'))) {
        assert.deepEqual(markup, { text: true, images: 0 });
      }
      await saveScreenshot(s, 'workbench-lane');
      await checkA11y(s, 'workbench lane page');

      // A lead about to return to the pool opens the leads view at A线索's
      // returning leads with that lead selected.
      const i = leadItems.findIndex((t) => t.id.startsWith('return-') && !['b', 'c', 'd', 'e'].includes(t.channel));
      assert.ok(i >= 0, `a return- to-do of channel a in the listed lead lane: ${leadItems.map((t) => `${t.id}/${t.channel}/${t.whenText}`)}`);
      const leadId = Number(leadItems[i].id.slice('return-'.length));
      await clickRow(s, '.todo-list .todo-row', i);
      await waitElement(s, '.leads-view');
      await leadsSettled(s);
      const pressed = await buttonTexts(s, '.leads-view [aria-pressed="true"]');
      assert.ok(pressed.includes('A线索'), `pressed: ${pressed}`);
      // The returning leads: "即将回收" with its "已反馈" half pressed.
      assert.ok(pressed.some((p) => p.startsWith('即将回收')) && pressed.some((p) => p.startsWith('已反馈')), `pressed: ${pressed}`);
      await waitFor(async () => (await leadRows(s)).some((r) => r.active));
      await checkA11y(s, 'leads from a to-do');
      const lead = await backendGet(s, `/leads/${leadId}`).catch(() => null);
      const active = (await leadRows(s)).find((r) => r.active);
      if (lead && lead.contactName) assert.ok(active.text.includes(lead.contactName));

      // "返回" comes back to home, which loads its four parts again.
      await countCalls(s);
      await clickButton(s, '返回', '.stage-head');
      await homeLoaded(s);
      await waitFor(async () => (await callCount(s, '/me/todos')) === 1);
      assert.equal(await callCount(s, '/me/work-done'), 1);
      assert.equal(await callCount(s, '/memos'), 1);
      assert.equal(await callCount(s, '/reviews/pending'), 0, 'an employee never asks for approvals');
    });
  });

  it('王建国: approvals open the orders module, an other-lane item opens its order, 团队管理 has the badge', async () => {
    const account = DEMO.manager;
    resetAccount(account.username);
    // The approvals come from the team's orders; the workbench rows sit on them.
    for (const u of [DEMO.manager, DEMO.sales, DEMO.dispatch]) resetOrders(u.username);
    for (const u of [DEMO.manager, DEMO.sales, DEMO.dispatch]) backendCommand('--reset-workbench', u.username);
    await withApp(privateHome('workbench-manager'), async (s) => {
      await signInWithPin(s, account, '1357');
      await openModule(s, '工作台');
      await homeLoaded(s);

      const pending = (await backendGet(s, '/reviews/pending')).items;
      assert.ok(pending.length > 0, 'the demo has approvals waiting');
      await waitFor(async () =>
        (await buttonTexts(s, '.workbench-home .tabs button')).includes(`待我审批 ${pending.length}`),
      );
      const team = await execute(
        s,
        `const m = [...document.querySelectorAll('.workbench-home .module')].find((x) => x.querySelector('b').textContent === '团队管理');
         return m ? m.querySelector('.badge')?.textContent ?? '' : null;`,
      );
      assert.equal(team, pending.length > 99 ? '99+' : String(pending.length));
      await saveScreenshot(s, 'workbench-home-manager');
      await checkA11y(s, 'workbench home, manager');

      // An approval opens the orders module on its approvals.
      await clickButton(s, `待我审批 ${pending.length}`, '.workbench-home .tabs');
      await clickRow(s, '.workbench-home .todo-row', 0);
      await waitText(s, '.nav button.active > span', '订单');
      await waitText(s, '.orders-list-pane > .tabs button.on', /待我审批/);
      await checkA11y(s, 'approvals from the workbench');

      // An other-lane item with an order number opens that order.
      await openModule(s, '工作台');
      await homeLoaded(s);
      const todos = await backendGet(s, '/me/todos');
      const others = todos.items.filter((t) => t.id && laneOf(t) === 'other');
      const i = others.findIndex((t) => /^order-\d+$/.test(t.id));
      if (i < 0 || i > 1) {
        // Only the first two rows are on the card: go through the lane page.
        await clickButton(s, others.length ? `其他 ${Math.max(todos.otherCount, others.length)}` : '其他', '.workbench-home .tabs');
        await click(s, await waitElement(s, '.workbench-home .todo-more'));
        await waitText(s, '.stage-head', /其他提醒/);
        assert.ok(i >= 0, 'the manager has an order to-do');
        await clickRow(s, '.todo-list .todo-row', i);
      } else {
        await clickButton(s, `其他 ${Math.max(todos.otherCount, others.length)}`, '.workbench-home .tabs');
        await clickRow(s, '.workbench-home .todo-row', i);
      }
      const orderId = Number(others[i].id.slice('order-'.length));
      const order = await backendGet(s, `/orders/${orderId}`);
      await waitText(s, '.nav button.active > span', '订单');
      const orderNo = order.orderNo ?? order.order?.orderNo;
      if (orderNo) await waitText(s, '.orders-detail-pane', new RegExp(orderNo));
    });
  });
});
