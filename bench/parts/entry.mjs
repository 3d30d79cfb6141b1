// "录入订单" in the real window: from the press on "识别并填入" to the form
// filled and drawn. Run by bench/parts/entry.sh inside e2e/run.sh; writes a
// Markdown section to $OUT_MD and ends with exit code 1 when the goal is not
// met.
//
// The dialog sets the page mark "kr:entry-filled" two animation frames after
// each fill; a capture click listener on the window notes the press before the
// dialog's own handler runs. The figure is the mark's time minus the press.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { setFieldValue } from '../../e2e/lib/field.mjs';
import { DEMO, clickButton, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { openOrders, resetOrders } from '../../e2e/lib/orders.mjs';
import { click, execute, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable } from '../lib/report.mjs';

const RUNS = 10;
const GOAL_MS = 50;
const DIALOG = '.modal[aria-label="录入订单"]';
// Two messages in turn, so every press fills other values.
const MESSAGES = [
  ['【整车】急走', '装货：山东临沂', '卸货：浙江义乌', '货物：纸箱', '吨位：8吨', '车长：6米8 厢车', '时间：明天', '电话：13912345678', '联系人：王经理', '运费：3200'].join('\n'),
  '李师傅 13800138000 江苏苏州→广东东莞 电子产品 12吨 9.6米厢车 后天上午装 运费1.2万 要求带尾板 🙏',
];

const account = DEMO.sales;
resetAccount(account.username);
resetOrders(account.username);
const s = await openApp(privateHome('bench-entry'));
const runs = [];
try {
  await signInWithPin(s, account, '3690');
  await openOrders(s);
  await clickButton(s, '录入订单', '.orders-view');
  await waitElement(s, DIALOG);
  await execute(
    s,
    `window.__press = null;
     window.addEventListener('click', (e) => {
       const b = e.target instanceof Element ? e.target.closest('button') : null;
       if (b && b.textContent.trim() === '识别并填入') window.__press = performance.now();
     }, true);`,
  );
  const area = await waitElement(s, `${DIALOG} textarea`);
  const button = await waitElement(s, `${DIALOG} button`, '识别并填入');
  for (let i = 0; i < RUNS + 1; i++) {
    await setFieldValue(s, area, MESSAGES[i % 2]);
    await execute(s, `performance.clearMarks('kr:entry-filled'); window.__press = null;`);
    await click(s, button);
    const ms = await waitFor(() =>
      execute(
        s,
        `const m = performance.getEntriesByName('kr:entry-filled').pop();
         return m && window.__press !== null ? m.startTime - window.__press : null;`,
      ),
    );
    // The first press warms the parser's code up; it is not counted.
    if (i > 0) runs.push(ms);
  }
} finally {
  await closeApp(s);
}

const { row, missed } = goalTable();
const md = `### Interface: "识别并填入" in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row('press on "识别并填入" to the filled form drawn', runs, GOAL_MS)}

${account.name} (${account.username}) opens 订单 → 录入订单; each run puts one of two chat messages (a labelled
ten-line one and a one-line spoken one, in turn) into the text field and presses "识别并填入". The clock starts when
the click reaches the page (a capture listener on the window, ahead of the dialog's handler) and stops at the page
mark the dialog sets two animation frames after the fill (parse, form state, banner, render, style and layout). The
first press is not counted.

Timer resolution in the page: 1 ms. Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`entry bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
