// Long lists keep the employee's place in the real window: far down each
// kind of list (orders, leads, contacts, messages, the team desk), an action
// on a row reloads the list, and once the reload has settled the row is
// still in view (with the row above it, which shows the place is kept even
// where the action's own sort key moves the row elsewhere).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { HOLD_BRIDGE, closeApp, openApp, privateHome } from './lib/app.mjs';
import { openTile } from './lib/dispatch.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  backendCommand,
  clickButton,
  resetAccount,
  saveScreenshot,
  signInWithPin,
  waitElement,
  waitText,
} from './lib/frame.mjs';
import { chooseLeadsTab, leadsSettled, resetLeads } from './lib/leads.mjs';
import { chooseTab, openModule, openOrders, resetOrders } from './lib/orders.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const sales = DEMO.sales;
const manager = DEMO.manager;

/**
 * Counts, per path, the GET calls whose answer has come back. The count
 * rises before the view applies the answer; `settled` waits for the rows to
 * stop changing after that.
 */
async function recordLoads(s) {
  await execute(
    s,
    `${HOLD_BRIDGE}
     const post = kr.postMessage.bind(kr);
     window.__loaded = {};
     kr.postMessage = (m) => {
       const answer = post(m);
       if (m.cmd === 'api_call' && m.args.method === 'GET') {
         const count = () => { window.__loaded[m.args.path] = (window.__loaded[m.args.path] || 0) + 1; };
         answer.then(count, count);
       }
       return answer;
     };`,
  );
}

const loads = (s, path) => execute(s, `return (window.__loaded || {})[arguments[0]] || 0;`, [path]);

/** Waits until the rows matching `rowCss` have stopped changing (count and heights) for a moment. */
async function settled(s, rowCss) {
  let last = '';
  let same = 0;
  await waitFor(async () => {
    const now = await execute(
      s,
      `const rows = [...document.querySelectorAll(arguments[0])];
       return rows.length + ':' + rows.reduce((h, r) => h + r.offsetHeight, 0);`,
      [rowCss],
    );
    same = now === last ? same + 1 : 0;
    last = now;
    return same >= 3;
  }, 15000, 150);
}

/** Runs `act` and waits for the reload of `path` it causes to land and the rows to settle. */
async function reloadAfter(s, path, rowCss, act) {
  const before = await loads(s, path);
  await act();
  await waitFor(async () => (await loads(s, path)) > before, 15000);
  await settled(s, rowCss);
}

// The row's scrolling pane is its nearest ancestor that scrolls.
const PANE = `let pane = arguments[0].parentElement;
  while (pane && !(/(auto|scroll)/.test(getComputedStyle(pane).overflowY) && pane.scrollHeight > pane.clientHeight)) {
    pane = pane.parentElement;
  }`;

/** Scrolls the row to the middle of its pane and answers how far down the pane is. */
async function scrollTo(s, row) {
  return execute(s, `${PANE} arguments[0].scrollIntoView({ block: 'center' }); return pane ? pane.scrollTop : -1;`, [row]);
}

/** Asserts that the row's box lies inside its scrolling pane. */
async function assertInView(s, row, what) {
  let seen;
  try {
    seen = await execute(
      s,
      `${PANE}
       if (!pane) return { inside: false, why: 'no scrolling pane' };
       const r = arguments[0].getBoundingClientRect();
       const p = pane.getBoundingClientRect();
       return { inside: r.top >= p.top && r.bottom <= p.bottom, row: [r.top, r.bottom], pane: [p.top, p.bottom], scrollTop: pane.scrollTop };`,
      [row],
    );
  } catch (e) {
    if (e.webdriverError !== 'stale element reference') throw e;
    assert.fail(`${what}: the reload drew its row afresh (the list started over from its first rows)`);
  }
  assert.ok(seen.inside, `${what} is out of view after the reload: ${JSON.stringify(seen)}`);
}

/**
 * The place is kept: the row above the worked one is still in view, and so
 * is the worked row unless its own sort key moved it elsewhere (a claim, a
 * feedback's new deadline or a follow-up's time do).
 */
async function assertPlaceKept(s, above, row, what) {
  await assertInView(s, above, `the row above ${what}`);
  if (await execute(s, `return arguments[0].nextElementSibling === arguments[1];`, [above, row])) {
    await assertInView(s, row, what);
  }
}

/** The worked row (the i-th of `css`) and the one above it. */
async function rowAndAbove(s, css, i) {
  return [await nth(s, css, i), await nth(s, css, i - 1)];
}

/** The i-th element matching `css`, as a reference for scripts. */
async function nth(s, css, i) {
  const el = await execute(s, `return document.querySelectorAll(arguments[0])[arguments[1]] ?? null;`, [css, i]);
  assert.ok(el, `no ${css} at ${i}`);
  return el;
}

/** The first element matching `css` whose text holds `needle`. */
async function withText(s, css, needle) {
  return waitFor(() =>
    execute(s, `return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])) ?? null;`, [
      css,
      needle,
    ]),
  );
}

/** Opens the contact row and types a follow-up; "保存跟进" waits for the contact's own detail. */
async function writeFollowUp(s, row, text) {
  await click(s, row[ELEMENT]);
  await waitFor(() =>
    execute(s, `return [...document.querySelectorAll('.contact-detail button')].some((b) => b.textContent === '保存资料' && !b.disabled)`),
  );
  await setFieldValue(s, await waitElement(s, '.contact-detail section[aria-label="跟进"] textarea'), text);
  await waitFor(() =>
    execute(s, `return [...document.querySelectorAll('.contact-detail button')].some((b) => b.textContent === '保存跟进' && !b.disabled)`),
  );
}

async function clickIn(s, scope, label) {
  const b = await execute(
    s,
    `return [...arguments[0].querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1]) ?? null;`,
    [scope, label],
  );
  assert.ok(b, `no ${label}`);
  await click(s, b[ELEMENT]);
}

const count = (s, css) => execute(s, `return document.querySelectorAll(arguments[0]).length;`, [css]);

describe('long lists keep the place after an action', needsBackend, () => {
  let s;

  before(async () => {
    resetAccount(sales.username);
    resetOrders(sales.username);
    resetLeads(sales.username);
    // Enough followed A线索 leads for a long list under each result.
    backendCommand('--give-leads', sales.username, 150);
    backendCommand('--reset-contacts', sales.username);
    backendCommand('--reset-messages', sales.username);
    s = await openApp(privateHome('lists'));
    await signInWithPin(s, sales, '2580');
    await recordLoads(s);
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  it('orders: 刷新 and a note on card 40 of "跟单中" keep the card in view', async () => {
    const CARD = '.order-list .order-card';
    await openOrders(s);
    await chooseTab(s, '跟单中');
    await settled(s, CARD);
    const total = await count(s, CARD);
    assert.ok(total > 45, `a long "跟单中" list (${total})`);
    const [card, above] = await rowAndAbove(s, CARD, 40);
    assert.ok((await scrollTo(s, card)) > 2000, 'far down the list');

    await reloadAfter(s, '/orders', CARD, () => clickButton(s, '刷新', '.orders-view .stage-head'));
    await assertInView(s, card, 'card 40 after 刷新');
    await assertInView(s, above, 'card 39 after 刷新');

    await clickIn(s, card, '备注');
    await setFieldValue(s, await waitElement(s, '.modal textarea'), '周三前回电');
    await reloadAfter(s, '/orders', CARD, () => clickButton(s, '保存', '.modal'));
    await waitText(s, '.orders-banners .banner.ok', '备注已保存');
    await assertInView(s, card, 'card 40 after its note');
    await saveScreenshot(s, 'lists-orders-after-note');
    await checkA11y(s, 'orders: a long list after a note');
  });

  it('leads: 认领 and feedback on A1 row 50, 关注 and a lead-card feedback far down 已反馈', async () => {
    const ROW = '.leads-view .lead-row';
    await openModule(s, '货主线索');
    await chooseLeadsTab(s, '客户开拓');
    await chooseLeadsTab(s, 'A1货源');
    await leadsSettled(s);
    await settled(s, ROW);
    // The first row from 50 on that offers "认领" (other journeys claim from the same pool).
    let row = null;
    let above = null;
    for (let i = 50; i < 60 && !row; i++) {
      const [candidate, before] = await rowAndAbove(s, ROW, i);
      await scrollTo(s, candidate);
      await click(s, candidate[ELEMENT]);
      await waitElement(s, '.lead-detail');
      const claimable = await execute(s, `return [...document.querySelectorAll('.lead-detail button')].some((b) => b.textContent === '认领')`);
      if (claimable) [row, above] = [candidate, before];
    }
    assert.ok(row, 'a lead to claim far down A1货源');
    assert.ok((await scrollTo(s, row)) > 2000, 'far down the list');

    // A claimed lead moves from the open pool leads to the employee's own.
    await reloadAfter(s, '/leads', ROW, () => clickButton(s, '认领', '.lead-detail'));
    await waitText(s, '.leads-view .banner.ok', '已认领');
    await assertPlaceKept(s, above, row, 'the claimed A1 lead');

    // The claimed lead's feedback reloads the list too.
    await scrollTo(s, row);
    const at = await execute(s, `return [...document.querySelectorAll(arguments[0])].indexOf(arguments[1]);`, [ROW, row]);
    const aboveClaimed = await nth(s, ROW, at - 1);
    await click(s, await waitElement(s, '.a1-feedback .tabs button', '打不通'));
    await reloadAfter(s, '/leads', ROW, () => clickButton(s, '提交反馈', '.a1-feedback'));
    await waitText(s, '.a1-feedback .banner.ok', /^已提交/);
    await assertPlaceKept(s, aboveClaimed, row, 'the A1 lead after its feedback');

    await chooseLeadsTab(s, '货主线索');
    await chooseLeadsTab(s, 'A线索');
    await click(s, (await withText(s, '.leads-view .pane .tabs button', '已反馈'))[ELEMENT]);
    await leadsSettled(s);
    await settled(s, ROW);
    const total = await count(s, ROW);
    assert.ok(total > 45, `a long 已反馈 list (${total})`);
    const [watched, aboveWatched] = await rowAndAbove(s, ROW, 40);
    assert.ok((await scrollTo(s, watched)) > 2000, 'far down the list');
    await click(s, watched[ELEMENT]);
    for (const [press, done] of [
      ['关注', '已关注'],
      ['取消关注', '已取消关注'],
    ]) {
      await clickButton(s, press, '.lead-detail');
      await waitText(s, '.leads-view .banner.ok', done);
      await settled(s, ROW);
      await assertInView(s, watched, `the row after ${press}`);
      await assertInView(s, aboveWatched, `the row above it after ${press}`);
    }

    // "信息部" takes the lead out of this result's list; the lead stays open.
    const name = await execute(s, `return document.querySelector('.lead-detail .detail-title').textContent`);
    await waitElement(s, '.lead-card .tabs button');
    await click(s, await waitElement(s, '.lead-card .tabs button', '信息部'));
    await reloadAfter(s, '/leads', ROW, () => clickButton(s, '再次跟进', '.lead-card'));
    assert.equal(await count(s, ROW), total - 1);
    await assertInView(s, aboveWatched, 'the row above the lead that left the list');
    await waitText(s, '.lead-detail .detail-title', name);
    await saveScreenshot(s, 'lists-leads-after-feedback');
    await checkA11y(s, 'leads: a long list after a feedback');
  });

  it('contacts: a follow-up on row 50 keeps the place', async () => {
    const ROW = '.contacts-view .contact-row';
    await openTile(s, '通讯录');
    await waitFor(async () => (await count(s, ROW)) > 50);
    await settled(s, ROW);
    const [row, above] = await rowAndAbove(s, ROW, 50);
    assert.ok((await scrollTo(s, row)) > 2000, 'far down the list');
    await writeFollowUp(s, row, '约了明早看货');
    // The list is sorted by the last follow-up: the contact moves to the top of its kind.
    await reloadAfter(s, '/contacts', ROW, () => clickButton(s, '保存跟进', '.contact-detail'));
    await waitText(s, '.contact-detail .contact-follow-ups', /约了明早看货/);
    await assertPlaceKept(s, above, row, 'the contact after its follow-up');
    await checkA11y(s, 'contacts: a long list after a follow-up');
  });

  it('messages: reading row 60 and deleting row 70 keep the place', async () => {
    const ROW = '.messages-view .message-row';
    await openModule(s, '消息');
    await waitFor(async () => (await count(s, ROW)) > 70);
    await settled(s, ROW);
    const read = await nth(s, ROW, 60);
    assert.ok((await scrollTo(s, read)) > 2000, 'far down the list');
    await click(s, read[ELEMENT]);
    await waitFor(() => execute(s, `return arguments[0].classList.contains('active')`, [read]));
    await settled(s, ROW);
    await assertInView(s, read, 'the notification just read');

    const total = await count(s, ROW);
    const [deleted, above] = await rowAndAbove(s, ROW, 70);
    await scrollTo(s, deleted);
    await clickIn(s, deleted, '删除');
    await waitFor(async () => (await count(s, ROW)) === total - 1);
    await settled(s, ROW);
    await assertInView(s, above, 'the notification above the deleted one');
    await checkA11y(s, 'messages: a long list after a delete');
  });
});

describe('the team desk keeps the place after an action', needsBackend, () => {
  let s;

  before(async () => {
    resetAccount(manager.username);
    backendCommand('--reset-contacts', manager.username);
    s = await openApp(privateHome('lists-team'));
    await signInWithPin(s, manager, '2580');
    await recordLoads(s);
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  it('配单: assigning a load far down keeps the place; so does a follow-up on 团队 contact 200', async () => {
    const ROW = '.team-desk .team-row';
    await openTile(s, '团队管理');
    await clickButton(s, '配单', '.team-desk .subnav');
    await waitFor(async () => (await count(s, ROW)) > 15);
    await settled(s, ROW);
    const total = await count(s, ROW);
    const [demand, aboveDemand] = await rowAndAbove(s, ROW, total - 4);
    assert.ok((await scrollTo(s, demand)) > 1000, 'far down the desk');
    const select = await execute(s, `return arguments[0].querySelector('select');`, [demand]);
    const employee = await execute(s, `return [...arguments[0].options].find((o) => o.textContent === arguments[1]).value;`, [
      select,
      sales.name,
    ]);
    await setFieldValue(s, select, employee);
    await reloadAfter(s, '/employee/dispatch/pool', ROW, () => clickIn(s, demand, '分配'));
    await assertInView(s, aboveDemand, 'the load above the one assigned');
    await checkA11y(s, '团队管理 配单 after an assignment');

    const CONTACT = '.contacts-view .contact-row';
    await openTile(s, '通讯录');
    await clickButton(s, '我的', '.contacts-view');
    await waitText(s, '.contacts-view button[aria-pressed="true"].btn', '团队');
    await waitFor(async () => (await count(s, CONTACT)) > 150, 15000);
    await settled(s, CONTACT);
    const at = Math.min(200, (await count(s, CONTACT)) - 5);
    const [row, above] = await rowAndAbove(s, CONTACT, at);
    assert.ok((await scrollTo(s, row)) > 5000, 'far down the team list');
    await writeFollowUp(s, row, '下午再联系');
    await reloadAfter(s, '/contacts', CONTACT, () => clickButton(s, '保存跟进', '.contact-detail'));
    await assertPlaceKept(s, above, row, `team contact ${at} after its follow-up`);
  });
});
