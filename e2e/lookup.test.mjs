// The workbench's shipper lookup and watchlist in the real window: a lookup
// submitted, decided by the administrator, its shipper and deals shown and
// saved to the address book; a watched lead opening the leads view and a
// watched order the orders view.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { privateHome, withApp } from './lib/app.mjs';
import { backendAdmin, labelledField, openTile, sqlValue } from './lib/dispatch.mjs';
import {
  DEMO,
  clickButton,
  resetAccount,
  saveScreenshot,
  sendKeys,
  signInWithPin,
  waitElement,
  waitText,
} from './lib/frame.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

describe('shipper lookup and watchlist', needsBackend, () => {
  it('李娜: 查货主 → 已提交审核 → approved → deals → 存入通讯录', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    const me = sqlValue(`SELECT id FROM employees WHERE username = '${account.username}'`);
    // A shipper with finished deals whose number is not in her address book yet.
    const phone = sqlValue(
      `SELECT contact_phone FROM orders WHERE status = 'order_completed' AND length(contact_phone) = 11
         AND contact_phone NOT IN (SELECT phone FROM contacts WHERE employee_id = ${me})
         AND shipper_name <> '' ORDER BY id LIMIT 1`,
    );
    assert.match(phone, /^1\d{10}$/);
    await withApp(privateHome('lookup'), async (s) => {
      await signInWithPin(s, account, '5173');
      await openTile(s, '查货主');
      // Spaces and dashes typed with the number are dropped.
      await sendKeys(s, await labelledField(s, '.shipper-lookup', '货主手机号'), `${phone.slice(0, 3)} ${phone.slice(3, 7)}-${phone.slice(7)}`);
      await clickButton(s, '提交查询', '.shipper-lookup');
      await waitText(s, '.shipper-lookup .banner', '已提交审核');
      await checkA11y(s, 'shipper lookup pending');

      // The administrator approves it; the screen shows it when opened again.
      const id = sqlValue(`SELECT id FROM shipper_lookups WHERE employee_id = ${me} AND state = 'pending'`);
      assert.ok(Number(id) > 0);
      backendAdmin('--decide-lookup', id, 'approve');
      await clickButton(s, '返回', '.stage-head');
      await openTile(s, '查货主');
      await waitElement(s, '.shipper-lookup .card-title');
      const deals = await execute(s, `return document.querySelectorAll('.shipper-lookup .lookup-deal').length;`);
      assert.ok(deals > 0, 'an approved lookup of a known shipper lists its deals');
      await checkA11y(s, 'shipper lookup approved');
      await saveScreenshot(s, 'lookup-approved');
      await clickButton(s, '存入通讯录', '.shipper-lookup');
      await waitText(s, '.shipper-lookup p.meta', '已存入通讯录');
      assert.equal(sqlValue(`SELECT COUNT(*) FROM contacts WHERE employee_id = ${me} AND phone = '${phone}'`), '1');
    });
  });

  it('李娜: 关注 opens a watched lead in the leads view and a watched order in the orders view', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    await withApp(privateHome('watch'), async (s) => {
      await signInWithPin(s, account, '5174');
      await openTile(s, '关注');
      await waitElement(s, '.watchlist .watch-group');
      await checkA11y(s, 'watchlist');
      await saveScreenshot(s, 'watchlist');

      const group = (title) =>
        execute(
          s,
          `const g = [...document.querySelectorAll('.watchlist .watch-group')].find((x) => x.querySelector('h2')?.textContent === arguments[0]);
           return g ? [...g.querySelectorAll('button')] : [];`,
          [title],
        );
      const leads = await group('线索');
      assert.ok(leads.length > 0, 'the demo watches leads');
      const leadName = await execute(s, `return arguments[0].querySelector('.card-title').textContent;`, [leads[0]]);
      await click(s, leads[0][ELEMENT]);
      // The workbench shows the leads view in its own page, on that lead.
      await waitFor(() =>
        execute(s, `return document.querySelector('.lead-detail')?.textContent.includes(arguments[0]) ?? false;`, [
          leadName === '货主' ? '' : leadName,
        ]),
      );
      await saveScreenshot(s, 'watchlist-lead-opened');

      await openTile(s, '关注');
      await waitElement(s, '.watchlist .watch-group');
      const orders = await group('实时货源');
      assert.ok(orders.length > 0, 'the demo watches orders');
      await click(s, orders[0][ELEMENT]);
      await waitText(s, '.nav button.active > span', '订单');
      await waitElement(s, '.orders-detail-pane .order-detail');
    });
  });
});
