// "导出" of an order's recommended drivers in the real window: from the click
// to the save_text_file call, every one of the 50 numbers revealed on the way.
// Run by bench/parts/drivers.sh inside e2e/run.sh; writes a Markdown section
// to $OUT_MD and ends with exit code 1 when the goal is not met.
//
// The route of one of 张伟's orders in 找车 gets runs of 60 more drivers, so
// the order recommends the most the backend lists (50). Each run reloads the
// page, which empties the page's number cache, opens the order, and wraps the
// bridge so that save_text_file notes the time and answers "cancelled"
// without a dialog. A capture click listener notes the press.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, HOLD_BRIDGE, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { sqlValue } from '../../e2e/lib/dispatch.mjs';
import { DEMO, resetAccount, settleStartup, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { chooseChip, chooseTab, openOrders, resetOrders } from '../../e2e/lib/orders.mjs';
import { click, execute, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable } from '../lib/report.mjs';

const RUNS = 5;
const GOAL_MS = 500;
const CARD = '.order-detail .recommendations';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const account = DEMO.dispatch;
resetAccount(account.username);
resetOrders(account.username);
const me = sqlValue(`SELECT id FROM employees WHERE username = '${account.username}'`);
const [orderId, orderNo, origin, dest] = sqlValue(
  `SELECT id, order_no, origin, dest FROM orders WHERE employee_id = ${me} AND status = 'order_following'
     AND logistics = 'lp_inquiry' AND driver_phone = '' AND origin <> '' AND dest <> '' ORDER BY id LIMIT 1`,
).split('|');
sqlValue(
  `INSERT INTO driver_trips (driver_id, origin, dest, vehicle_type, vehicle_length, at)
     SELECT id, '${origin}', '${dest}', vehicle_type, vehicle_length, CAST(strftime('%s','now') AS INTEGER) - 3600
     FROM drivers WHERE phone NOT IN (SELECT phone FROM contacts WHERE employee_id = ${me}) ORDER BY id LIMIT 60`,
);

const s = await openApp(privateHome('bench-drivers'));
const runs = [];
let listed = 0;
let revealed = 0;
try {
  await signInWithPin(s, account, '4826');
  for (let i = 0; i < RUNS; i++) {
    if (i > 0) {
      await execute(s, 'location.reload();');
      await waitElement(s, '.app');
      await settleStartup(s);
    }
    await openOrders(s);
    await chooseTab(s, '跟单中');
    await chooseChip(s, '找车');
    const card = await waitFor(() =>
      execute(
        s,
        `return [...document.querySelectorAll('.order-list .row-card')].find((c) => c.textContent.includes(arguments[0]))?.querySelector('.card-title') ?? null;`,
        [orderNo],
      ),
    );
    await click(s, card[ELEMENT]);
    await waitFor(() => execute(s, `return document.querySelectorAll('${CARD} .driver-card').length > 0;`), 15000);
    const shown = await execute(
      s,
      `return [...document.querySelectorAll('${CARD} .phone-num')].map((p) => p.textContent);`,
    );
    listed = shown.length;
    revealed = shown.filter((p) => p.includes('*')).length;
    await execute(
      s,
      `${HOLD_BRIDGE}
       const post = kr.postMessage.bind(kr);
       window.__press = null;
       window.__saved = null;
       kr.postMessage = (m) => {
         if (m.cmd === 'save_text_file') {
           window.__saved = performance.now();
           return Promise.resolve(false);
         }
         return post(m);
       };
       window.addEventListener('click', (e) => {
         const b = e.target instanceof Element ? e.target.closest('button') : null;
         if (b && b.textContent.trim() === '导出') window.__press = performance.now();
       }, true);`,
    );
    const button = await execute(
      s,
      `return [...document.querySelectorAll('${CARD} button')].find((b) => b.textContent.trim() === '导出');`,
    );
    await click(s, button[ELEMENT]);
    runs.push(
      await waitFor(
        () => execute(s, `return window.__saved !== null && window.__press !== null ? window.__saved - window.__press : null;`),
        30000,
      ),
    );
  }
} finally {
  await closeApp(s);
}

const { row, missed } = goalTable();
const md = `### Interface: "导出" in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row(`click on "导出" to the save_text_file call (${revealed} of ${listed} numbers revealed)`, runs, GOAL_MS)}

${account.name} (${account.username}) opens order ${orderNo} (${origin} → ${dest}) in 跟单中 → 找车; its route was given
runs of 60 more drivers, so it recommends ${listed} drivers. Each run reloads the page (the page-wide number cache
empties), opens the order and presses "导出": the card reveals every masked number one after another through the
sealed pipeline, writes the CSV text and calls save_text_file, which the bench answers as cancelled. The clock starts
when the click reaches the page and stops at the save_text_file call.

Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`drivers bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
