// Manual deals and the manager's desk in the real window: 李娜 reports two
// deals through "录业绩"; 王建国 rejects one with a reason and approves the
// other in "团队管理", hands a pool load to 李娜, who finds it under 待接单,
// and releases a locked member's device.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { privateHome, withApp } from './lib/app.mjs';
import { labelledField, openTile, pngFiles, sqlValue } from './lib/dispatch.mjs';
import { setFieldValue } from './lib/field.mjs';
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
import { cards, chooseTab, openOrders } from './lib/orders.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const FORM = '.manual-deal';

const DEALS = [
  { driver: '岳小川', driverPhone: '13771234567', shipperPhone: '13962001234', plate: '苏E·7Q215' },
  { driver: '蒋立平', driverPhone: '13851234568', shipperPhone: '13962005678', plate: '鲁Q·3M806' },
];

/** The audit row whose text holds `needle`, as a WebDriver element. */
const auditRow = (s, needle) =>
  waitFor(() =>
    execute(
      s,
      `return [...document.querySelectorAll('.team-desk .team-row')].find((r) => r.textContent.includes(arguments[0])) ?? null;`,
      [needle],
    ),
  );

async function rowButton(s, row, label) {
  const b = await execute(
    s,
    `return [...arguments[0].querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1]) ?? null;`,
    [row, label],
  );
  assert.ok(b, `no ${label} in the row`);
  return b[ELEMENT];
}

describe('manual deals and team dispatch', needsBackend, () => {
  it('李娜 reports deals through 录业绩 (盈利 ¥400)', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    const home = privateHome('manual-deal');
    await withApp(home, async (s) => {
      await signInWithPin(s, account, '6284');
      for (const [i, d] of DEALS.entries()) {
        await openTile(s, '录业绩');
        await click(s, await waitElement(s, `${FORM} [role=group][aria-label="来源"] button`, 'A线索'));
        await sendKeys(s, await labelledField(s, FORM, '货主手机号'), d.shipperPhone);
        await sendKeys(s, await labelledField(s, FORM, '司机姓名'), d.driver);
        await sendKeys(s, await labelledField(s, FORM, '司机电话'), d.driverPhone);
        await sendKeys(s, await labelledField(s, FORM, '车牌号'), d.plate);
        await sendKeys(s, await labelledField(s, FORM, '货主价格'), '5000');
        await sendKeys(s, await labelledField(s, FORM, '司机价格'), '4600');
        await waitText(s, `${FORM} .deal-profit`, '盈利 ¥400');
        const [shot] = pngFiles(home.base, `付款截图${i}.png`);
        await sendKeys(s, await waitElement(s, `${FORM} input[type=file]`), shot);
        await waitText(s, `${FORM} .deal-upload`, '已上传，可重选');
        if (i === 0) {
          await checkA11y(s, '录业绩 filled');
          await saveScreenshot(s, 'manual-deal-profit');
        }
        await clickButton(s, '提交审核', FORM);
        await waitText(s, `${FORM} .banner.ok`, '已提交审核');
        // Sent again as it stands: the screenshot was used once already.
        await clickButton(s, '提交审核', FORM);
        await waitText(s, `${FORM} .banner.bad`, /截图/);
        await clickButton(s, '返回', '.stage-head');
      }
    });
  });

  it('王建国: rejects one deal with a reason, approves the other, dispatches a pool load, releases a device lock', async () => {
    const manager = DEMO.manager;
    const sales = DEMO.sales;
    resetAccount(manager.username);
    // 周敏 is a locked member of 王建国's team in the demo.
    const lockedBefore = sqlValue(
      `SELECT display_name FROM employees WHERE manager_id = (SELECT id FROM employees WHERE username = 'wangjianguo')
         AND lock_device_id IS NOT NULL ORDER BY id LIMIT 1`,
    );
    let shipper = '';
    let route = '';
    await withApp(privateHome('team'), async (s) => {
      await signInWithPin(s, manager, '1357');
      await openTile(s, '团队管理');
      await waitElement(s, '.team-desk .subnav');
      await waitFor(() => execute(s, `return document.querySelectorAll('.team-desk .team-row').length > 0;`));
      await checkA11y(s, '团队管理 审核');
      await saveScreenshot(s, 'team-audit');

      // Reject the first with a reason, approve the second.
      let row = await auditRow(s, DEALS[0].driver);
      await sendKeys(s, (await execute(s, `return arguments[0].querySelector('input');`, [row]))[ELEMENT], '截图和货主价对不上');
      await click(s, await rowButton(s, row, '驳回'));
      await waitFor(async () => !(await execute(s, `return document.querySelector('.team-desk').textContent.includes(arguments[0]);`, [DEALS[0].driver])));
      row = await auditRow(s, DEALS[1].driver);
      await click(s, await rowButton(s, row, '通过'));
      await waitFor(async () => !(await execute(s, `return document.querySelector('.team-desk').textContent.includes(arguments[0]);`, [DEALS[1].driver])));
      assert.equal(
        sqlValue(`SELECT status FROM orders WHERE manual_deal = 1 AND driver_name = '${DEALS[1].driver}' ORDER BY id DESC LIMIT 1`),
        'order_completed',
      );

      // 配单: the first demand of the pool to 李娜.
      await clickButton(s, '配单', '.team-desk .subnav');
      const demand = await waitFor(() => execute(s, `return document.querySelector('.team-desk .team-row');`));
      const [demandNo, ...rest] = (await execute(s, `return arguments[0].querySelector('.meta').textContent;`, [demand])).split(' · ');
      shipper = rest.join(' · ');
      route = await execute(s, `return arguments[0].querySelector('.card-title').textContent;`, [demand]);
      const select = await execute(s, `return arguments[0].querySelector('select');`, [demand]);
      const employee = await execute(
        s,
        `return [...arguments[0].options].find((o) => o.textContent === arguments[1]).value;`,
        [select, sales.name],
      );
      await setFieldValue(s, select, employee);
      await checkA11y(s, '团队管理 配单');
      await click(s, await rowButton(s, demand, '分配'));
      await waitFor(() =>
        execute(
          s,
          `return ![...document.querySelectorAll('.team-desk .team-row .meta')].some((m) => m.textContent.startsWith(arguments[0] + ' · '));`,
          [demandNo],
        ),
      );

      // 下级: release the locked member's device.
      await clickButton(s, '下级', '.team-desk .subnav');
      const member = await waitFor(() =>
        execute(
          s,
          `return [...document.querySelectorAll('.team-desk .team-table tbody tr')].find((r) => r.firstElementChild.textContent === arguments[0]) ?? null;`,
          [lockedBefore],
        ),
      );
      assert.match(await execute(s, `return arguments[0].textContent;`, [member]), /已锁/);
      await checkA11y(s, '团队管理 下级');
      await saveScreenshot(s, 'team-members');
      await click(s, await rowButton(s, member, '解除设备锁'));
      await waitFor(() =>
        execute(
          s,
          `const r = [...document.querySelectorAll('.team-desk .team-table tbody tr')].find((r) => r.firstElementChild.textContent === arguments[0]);
           return r && r.textContent.includes('未锁');`,
          [lockedBefore],
        ),
      );
    });

    // 李娜 finds the load under 待接单.
    await withApp(privateHome('team-sales'), async (s) => {
      resetAccount(sales.username);
      await signInWithPin(s, sales, '2468');
      await openOrders(s);
      await chooseTab(s, '待接单');
      const list = await cards(s);
      assert.ok(
        list.some((c) => c.title === route),
        `the dispatched load (${route}, ${shipper}) is not under 待接单: ${list.map((c) => c.title).join(', ')}`,
      );
      await saveScreenshot(s, 'team-dispatched-pending-accept');
    });
  });
});
