// Helpers for driving the orders screens (orders view, cards, detail, claim
// feed) in the real window, and for putting an account's demo orders back.
import { backendCommand, clickButton, findByText, waitElement, waitText } from './frame.mjs';
import { click, execute, waitFor } from './webdriver.mjs';

/** Puts the account's demo orders, approvals and claim wait back to a fresh seed. */
export function resetOrders(username) {
  backendCommand('--reset-orders', username);
}

/** Opens a module from the navigation rail by its label. */
export async function openModule(s, label) {
  await click(s, await waitElement(s, '.nav button > span', label));
  await waitText(s, '.nav button.active > span', label);
}

export async function openOrders(s) {
  await openModule(s, '订单');
  await waitElement(s, '.orders-view');
}

/** Switches the orders view's tab by its label and waits for the list to settle. */
export async function chooseTab(s, label) {
  await click(s, await waitElement(s, '.orders-list-pane > .tabs button', label));
  await waitText(s, '.orders-list-pane > .tabs button.on', label);
  await listSettled(s);
}

/** Waits until the list shows cards or its empty text, not the loading text. */
export async function listSettled(s) {
  await waitFor(
    () =>
      execute(
        s,
        `const e = document.querySelector('.order-list, .orders-list-pane .empty');
         return e !== null && e.textContent !== '正在加载';`,
      ),
    15000,
  );
}

/** The cards of the list: title, tags, full text and the index. */
export async function cards(s) {
  return execute(
    s,
    `return [...document.querySelectorAll('.order-list .row-card')].map((c, i) => ({
       i,
       title: c.querySelector('.card-title')?.textContent ?? '',
       tags: [...c.querySelectorAll('.tag')].map((t) => t.textContent),
       text: c.textContent,
       pinned: c.classList.contains('pinned'),
     }));`,
  );
}

/** Clicks the card at index `i` (its title, away from its buttons). */
export async function openCard(s, i) {
  // A list answer landing between finding the card and clicking it replaces
  // the node: find it again.
  for (let attempt = 1; ; attempt++) {
    const el = await execute(s, `return document.querySelectorAll('.order-list .row-card .card-title')[arguments[0]];`, [i]);
    try {
      await click(s, el['element-6066-11e4-a52e-4f735466cecf']);
      break;
    } catch (e) {
      if (attempt >= 3 || !/stale element/.test(String(e))) throw e;
    }
  }
  await waitElement(s, '.orders-detail-pane .order-detail');
}

/** The order number and status line of the open detail ("LC… · 跟单中"). */
export async function detailMeta(s) {
  return execute(s, `return document.querySelector('.order-detail .detail-head .meta')?.textContent ?? '';`);
}

/** Clicks a button of the detail's action bar. */
export async function detailAction(s, label) {
  await clickButton(s, label, '.order-detail .detail-actions');
}

/** Waits for the notice banner of the orders view to read `text` (a string or RegExp). */
export async function notice(s, text, tone = 'ok') {
  return waitText(s, `.orders-banners .banner.${tone}`, text);
}

/** Clicks a stage chip on the "跟单中" tab by its label's first word. */
export async function chooseChip(s, word) {
  const el = await waitFor(async () => {
    const all = await execute(s, `return [...document.querySelectorAll('.stage-chips button')].map((b) => b.textContent);`);
    const i = all.findIndex((t) => t === word || t.startsWith(`${word} `));
    return i >= 0 && (await execute(s, `return document.querySelectorAll('.stage-chips button')[arguments[0]];`, [i]));
  });
  await click(s, el['element-6066-11e4-a52e-4f735466cecf']);
  await listSettled(s);
}

export { findByText };
