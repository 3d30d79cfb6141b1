// The address book in the real window: a shipper worked from 工作台 → 通讯录
// (follow-up, appointment with its calendar file, copied number, number
// change withdrawn, related orders), and the manager's transfers.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  backendCommand,
  clickButton,
  lockNow,
  resetAccount,
  saveScreenshot,
  settleStartup,
  signIn,
  signInWithPin,
  typeInto,
  waitElement,
  waitScreen,
  waitText,
} from './lib/frame.mjs';
import { openModule } from './lib/orders.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const sales = DEMO.sales;
const manager = DEMO.manager;

async function openContacts(s) {
  await openModule(s, '工作台');
  await click(s, await waitElement(s, '.module-grid .module > b', '通讯录'));
  await waitElement(s, '.contacts-view');
}

/** The contact rows: name and whole text. */
async function contactRows(s) {
  return execute(
    s,
    `return [...document.querySelectorAll('.contacts-view .split .pane:first-child .row-card')].map((r, i) => ({
       i, name: r.querySelector('.card-title, b')?.textContent ?? '', text: r.textContent }));`,
  );
}

async function openContactRow(s, i) {
  const el = await execute(s, `return document.querySelectorAll('.contacts-view .split .pane:first-child .row-card')[arguments[0]];`, [i]);
  await click(s, el[ELEMENT]);
  await waitElement(s, '.contact-detail');
  // The form fills from the detail answer; "保存资料" is enabled then.
  await waitFor(() => execute(s, `return [...document.querySelectorAll('.contact-detail button')].some((b) => b.textContent === '保存资料' && !b.disabled)`));
}

describe('contacts', needsBackend, () => {
  let s;
  let home;

  before(async () => {
    for (const a of [sales, manager]) {
      resetAccount(a.username);
      backendCommand('--reset-contacts', a.username);
    }
    home = privateHome('contacts');
    s = await openApp(home);
    await signInWithPin(s, sales, '2468');
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  it('works a shipper: follow-up, appointment and calendar file, copied number, number change withdrawn, related orders', async () => {
    await openContacts(s);
    await waitFor(async () => (await contactRows(s)).length > 0);
    await saveScreenshot(s, 'contacts-list');
    await checkA11y(s, 'contacts list');
    // A stale shipper with a plain name.
    const rows = await contactRows(s);
    const row = rows.find((r) => r.text.includes('久未跟进') && /^[\u4e00-\u9fa5]{2,4}/.test(r.name)) ?? rows[0];
    await openContactRow(s, row.i);
    const name = await execute(s, `return document.querySelector('.contact-detail .detail-title').textContent`);
    await checkA11y(s, 'contact detail');

    // Follow-up.
    const follow = await waitElement(s, '.contact-detail section[aria-label="跟进"] textarea');
    await setFieldValue(s, follow, '电话沟通，下周二有两车蔬菜');
    await clickButton(s, '保存跟进', '.contact-detail');
    await waitText(s, '.contact-detail .contact-follow-ups', /下周二有两车蔬菜/);

    // Appointment tomorrow at 10:00 UTC+8: reminder stored, calendar file downloaded.
    const tomorrow = new Date(Date.now() + 8 * 3600e3 + 86400e3).toISOString().slice(0, 10);
    const field = await waitElement(s, '.contact-detail section[aria-label="预约"] input[type=datetime-local]');
    await setFieldValue(s, field, `${tomorrow}T10:00`);
    await clickButton(s, '记下预约', '.contact-detail');
    await waitText(s, '.contact-detail .banner.ok', '已记下预约，到点前 30 分钟本机提醒；日历文件已下载');
    const downloads = join(home.home, 'Downloads');
    await waitFor(() => existsSync(downloads) && readdirSync(downloads).some((f) => f.endsWith('.ics') && f.includes(name)));
    const stored = await execute(s, `return JSON.parse(localStorage.getItem('kr.desktop.reminders') || '[]').map((r) => r.key)`);
    assert.ok(stored.some((k) => k.startsWith('contact:') && k.endsWith(`${tomorrow} 10:00`)), JSON.stringify(stored));

    // Copy the number.
    await clickButton(s, '复制号码', '.contact-detail');
    await waitText(s, '.contact-detail .banner.ok', /^号码已复制：\d{7,}$/);

    // A new number waits for review; withdraw it.
    const phone = await waitElement(s, '.contact-detail input[type=tel]');
    await setFieldValue(s, phone, '13900001111');
    await clickButton(s, '保存资料', '.contact-detail');
    await waitText(s, '.contact-detail .banner:not(.ok):not(.bad)', /新号码待审核/);
    await saveScreenshot(s, 'contacts-detail');
    await checkA11y(s, 'contact detail with a number waiting for review');
    await clickButton(s, '撤回', '.contact-detail');
    await waitFor(async () => !(await execute(s, `return /新号码待审核/.test(document.querySelector('.contact-detail').textContent)`)));

    // A shipper saved from one of her orders: "相关订单" lists it and opens it in 订单.
    const fromOrder = (await contactRows(s)).find((r) => r.text.includes('来自 订单'));
    assert.ok(fromOrder, 'a contact saved from an order');
    await openContactRow(s, fromOrder.i);
    await clickButton(s, '相关订单', '.contact-detail');
    await waitElement(s, '.modal .related-order');
    await checkA11y(s, 'related orders dialog');
    await click(s, (await execute(s, `return document.querySelector('.modal .related-order')`))[ELEMENT]);
    await waitText(s, '.nav button.active > span', '订单');
    await waitElement(s, '.orders-detail-pane .order-detail');
  });

  it('as the manager transfers one contact and hands over a departed colleague\'s book; the taker sees them', async () => {
    await lockNow(s);
    await clickButton(s, '退出登录', '.lock-dialog');
    await signInWithPin(s, manager, '8080');
    await openContacts(s);
    await waitFor(async () => (await contactRows(s)).length > 0);

    // 团队: the subordinates' contacts too.
    await clickButton(s, '我的', '.contacts-view');
    await waitText(s, '.contacts-view button[aria-pressed="true"].btn', '团队');
    await waitFor(async () => (await contactRows(s)).length > 0);
    await checkA11y(s, 'contacts list, team');

    // Transfer one contact to a colleague.
    await openContactRow(s, 0);
    const name = await execute(s, `return document.querySelector('.contact-detail .detail-title').textContent`);
    await clickButton(s, '划转', '.contact-detail');
    await waitElement(s, '.modal .btn.block');
    await checkA11y(s, 'transfer dialog');
    const taker = await execute(s, `return document.querySelector('.modal .btn.block').textContent`);
    await click(s, await waitElement(s, '.modal .btn.block'));
    await waitText(s, '.contacts-view .banner.ok', `已把${name}划给${taker}`);

    // Hand over 赵磊's contacts to 李娜.
    await clickButton(s, '离职交接', '.contacts-view');
    await click(s, await waitElement(s, '.modal section[aria-label="交出"] button', '赵磊'));
    await click(s, await waitElement(s, '.modal section[aria-label="接手"] button', sales.name));
    await saveScreenshot(s, 'contacts-handover');
    await checkA11y(s, 'handover dialog');
    await clickButton(s, '确认交接', '.modal');
    await waitText(s, '.contacts-view .banner.ok', /^已把赵磊的 \d+ 名客户划给李娜$/);
    const moved = Number((await execute(s, `return document.querySelector('.contacts-view .banner.ok').textContent`)).match(/(\d+)/)[1]);
    assert.ok(moved >= 30, String(moved));

    // 李娜 now has them in her own book.
    await lockNow(s);
    await clickButton(s, '退出登录', '.lock-dialog');
    await signIn(s, sales);
    await waitScreen(s, 'shell');
    await settleStartup(s);
    await openContacts(s);
    await clickButton(s, '司机', '.contacts-view');
    await waitFor(async () => (await contactRows(s)).length > 0);
    await clickButton(s, '货主', '.contacts-view');
    await waitFor(async () => (await contactRows(s)).some((r) => /赵磊/.test(r.text)) || (await contactRows(s)).length > 60, 15000);
  });
});
