// The quick search in the real window: 李娜 presses Ctrl+K, types the number
// of a shipper she has as a lead, in her address book and on her orders,
// sees all three, and opens each where it lives — the order by Enter, on its
// tab; the lead in its channel with the number searched; the contact in 通讯录.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { DEMO, resetAccount, saveScreenshot, signInWithPin, waitElement, waitGone } from './lib/frame.mjs';
import { detailMeta } from './lib/orders.mjs';
import { resetSearchAreas, SEARCH_DIALOG as DIALOG, searchResults, sharedShipper } from './lib/search.mjs';
import { execute, KEY, pressKeys, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

// WebDriver's codes of the keys beyond KEY.
const CTRL = '\uE009';
const DOWN = '\uE015';

/** Ctrl+K, the number typed key by key, and the settled results. */
async function search(s, number) {
  await pressKeys(s, [CTRL, 'k']);
  await waitElement(s, DIALOG);
  const focused = await execute(s, `return document.activeElement.getAttribute('aria-label');`);
  assert.equal(focused, '电话、单号或姓名', 'the field takes the focus');
  await pressKeys(s, number);
  await waitFor(() => execute(s, `return document.querySelectorAll(arguments[0] + ' [role=option]').length > 0;`, [DIALOG]), 15000);
  return searchResults(s);
}

describe('quick search', needsBackend, () => {
  const account = DEMO.sales;
  let s;
  let shipper;
  before(async () => {
    resetAccount(account.username);
    resetSearchAreas(account.username);
    s = await openApp(privateHome('quick-search'));
    await signInWithPin(s, account, '1357');
    shipper = await sharedShipper(s);
  });
  after(async () => s && closeApp(s));

  it('Ctrl+K and the number: the shipper’s orders, lead and contact; Enter opens the order on its tab', async () => {
    await checkA11y(s, 'shell before the quick search');
    const groups = await search(s, shipper.phone);
    await saveScreenshot(s, 'quick-search');
    await checkA11y(s, 'quick search with results');

    assert.deepEqual(
      groups.map((g) => g.title),
      ['订单', '线索', '通讯录'],
      JSON.stringify(groups),
    );
    const [orders, leads, contacts] = groups;
    assert.ok(orders.rows.length > 0);
    assert.ok(leads.rows.some((r) => r.text.includes(shipper.lead)), JSON.stringify(leads));
    assert.ok(contacts.rows.some((r) => r.text.includes(shipper.contact)), JSON.stringify(contacts));
    // The book's number as its list shows it: masked.
    assert.ok(!contacts.rows.some((r) => r.text.includes(shipper.phone)), JSON.stringify(contacts));
    assert.match(contacts.rows[0].meta.join(' '), /\*{4}/);

    // The first order is marked; Enter opens it in 订单, on the tab it was found on.
    const first = orders.rows[0];
    assert.equal(first.marked, true);
    const [tab] = first.tags;
    const orderNo = first.meta[1].split(' · ')[0];
    await pressKeys(s, KEY.ENTER);
    await waitGone(s, DIALOG);
    await waitFor(async () => (await detailMeta(s)).includes(orderNo), 15000);
    const landed = await waitFor(() =>
      execute(
        s,
        `const card = document.querySelector('.order-list .row-card.active');
         return card && {module: document.querySelector('.nav button[aria-current=page] > span').textContent,
                         tab: document.querySelector('.orders-list-pane > .tabs button.on').textContent,
                         card: card.textContent};`,
      ),
    );
    assert.equal(landed.module, '订单');
    assert.equal(landed.tab, tab);
    assert.ok(landed.card.includes(orderNo), landed.card);
    await checkA11y(s, 'the order opened from the quick search');
  });

  it('the arrows reach the lead, opened in its channel with the number searched', async () => {
    const groups = await search(s, shipper.phone);
    const leadAt = groups[0].rows.length;
    await pressKeys(s, DOWN.repeat(leadAt), KEY.ENTER);
    await waitGone(s, DIALOG);
    await waitElement(s, '.leads-view .row-card.active .card-title', shipper.lead);
    const view = await execute(
      s,
      `return {field: document.querySelector('.leads-view input[placeholder="手机号"]').value,
               hint: document.querySelector('.leads-view .hint-line.accent')?.textContent ?? ''};`,
    );
    assert.deepEqual(view, { field: shipper.phone, hint: '正在按手机号查找你名下的线索，不用切换页面' });
    await checkA11y(s, 'the lead opened from the quick search');
  });

  it('and the contact, opened in 通讯录', async () => {
    const groups = await search(s, shipper.phone);
    const contactAt = groups[0].rows.length + groups[1].rows.length;
    await pressKeys(s, DOWN.repeat(contactAt), KEY.ENTER);
    await waitGone(s, DIALOG);
    await waitElement(s, '.contacts-view .contact-row.active .card-title', shipper.contact);
    const module = await execute(s, `return document.querySelector('.nav button[aria-current=page] > span').textContent;`);
    assert.equal(module, '工作台');
    await waitFor(() =>
      execute(
        s,
        `const f = [...document.querySelectorAll('.contacts-view input')].find((i) => i.value === arguments[0]);
         return f !== undefined;`,
        [shipper.phone],
      ),
    );
    await checkA11y(s, 'the contact opened from the quick search');
  });

  it('a text nobody has: the empty text; Escape closes', async () => {
    await pressKeys(s, [CTRL, 'k']);
    await waitElement(s, DIALOG);
    await pressKeys(s, 'zzqx', KEY.ENTER);
    await waitFor(
      () =>
        execute(
          s,
          `return document.querySelector(arguments[0] + ' [role=status]').textContent === '没有找到「zzqx」的订单、线索或联系人';`,
          [DIALOG],
        ),
      15000,
    );
    await checkA11y(s, 'quick search, nothing found');
    await pressKeys(s, KEY.ESCAPE);
    await waitGone(s, DIALOG);
  });
});
