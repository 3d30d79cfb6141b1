// Memos, attendance and the handbook in the real window. Run by
// bench/parts/workday.sh inside e2e/run.sh; writes a Markdown section to
// $OUT_MD and ends with exit code 1 when a goal is not met.
//
// Each measure starts in the page (a capture click listener, or the input
// event the bench dispatches) and stops at the first animation frame whose
// page shows the awaited state, plus one more frame for it to be painted.
import { readFileSync, writeFileSync } from 'node:fs';

import { closeApp, openApp, privateHome } from '../../e2e/lib/app.mjs';
import { openTile, sqlValue } from '../../e2e/lib/dispatch.mjs';
import { setFieldValue } from '../../e2e/lib/field.mjs';
import { DEMO, backendCommand, resetAccount, signInWithPin, waitElement } from '../../e2e/lib/frame.mjs';
import { openModule } from '../../e2e/lib/orders.mjs';
import { click, execute, waitFor } from '../../e2e/lib/webdriver.mjs';
import { goalTable } from '../lib/report.mjs';

const RUNS = 5;
const MEMOS = 500;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// Starts a clock at the next click on an element matching `css` (with the
// text `label`), or now when `css` is null, and stops it two frames after
// `done()` first holds. The result lands in window.__took.
const WATCH = `
  const [css, label, doneSrc] = arguments;
  const done = new Function(doneSrc);
  window.__took = null;
  const watch = (t0) => {
    const tick = () => {
      if (done()) requestAnimationFrame(() => { window.__took = performance.now() - t0; });
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  };
  if (css === null) { watch(performance.now()); return; }
  const onClick = (e) => {
    const el = e.target instanceof Element ? e.target.closest(css) : null;
    if (!el || (label && el.textContent.trim() !== label)) return;
    window.removeEventListener('click', onClick, true);
    watch(performance.now());
  };
  window.addEventListener('click', onClick, true);`;

const took = (s) => waitFor(() => execute(s, 'return window.__took;'), 30000);

const account = DEMO.sales;
resetAccount(account.username);
backendCommand('--reset-workbench', account.username);
const me = sqlValue(`SELECT id FROM employees WHERE username = '${account.username}'`);
sqlValue(
  `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MEMOS})
   INSERT INTO memos (employee_id, text, device_id, created_at, updated_at)
   SELECT ${me}, '回电第' || i || '位货主：昆山 → 临沂，9.6米高栏，报价 4' || (i % 10) || '00，联系 139-1234-5678',
          '', CAST(strftime('%s','now') AS INTEGER) - 86400 - i * 60, CAST(strftime('%s','now') AS INTEGER) - 86400 - i * 60
   FROM n`,
);
const listed = Number(sqlValue(`SELECT COUNT(*) FROM memos WHERE employee_id = ${me}`));

const s = await openApp(privateHome('bench-workday'));
const open = [];
const add = [];
const month = [];
const search = [];
try {
  await signInWithPin(s, account, '8642');

  // The memo page: tile press to every memo drawn.
  await openModule(s, '工作台');
  for (let i = 0; i < RUNS; i++) {
    await waitElement(s, '.workbench-home .module');
    await execute(s, WATCH, [
      '.workbench-home .module',
      null,
      `return document.querySelectorAll('.memos-page .memo-note').length >= ${listed};`,
    ]);
    const tile = await execute(
      s,
      `return [...document.querySelectorAll('.workbench-home .module')].find((m) => m.querySelector('b')?.textContent === '备忘录');`,
    );
    await click(s, tile[ELEMENT]);
    open.push(await took(s));

    // "记下" to the new memo drawn at the top.
    const text = `明早回电昆山鑫隆 第${i + 1}次`;
    await setFieldValue(s, await waitElement(s, '.memos-page textarea'), text);
    await execute(s, WATCH, [
      '.memos-page button',
      '记下',
      `return document.querySelector('.memos-page .memo-text')?.textContent === ${JSON.stringify(text)};`,
    ]);
    await click(s, await waitElement(s, '.memos-page button', '记下'));
    add.push(await took(s));
    await click(s, await waitElement(s, '.stage-head button', '返回'));
  }

  // Attendance: "上个月" to the calendar of that month drawn.
  await openTile(s, '打卡');
  await waitFor(() => execute(s, `return document.querySelectorAll('.attendance-page .day-grid .day').length >= 28;`));
  for (let i = 0; i < RUNS; i++) {
    // Two months in a row never share both their number of days and their
    // leading blanks: the calendar of the month before is in when they change.
    const shape = `return [document.querySelectorAll('.attendance-page .day-grid .day-blank').length,
                           document.querySelectorAll('.attendance-page .day-grid .day').length].join('/');`;
    const before = await execute(s, shape);
    await execute(s, WATCH, [
      '.attendance-page .month-bar button',
      '上个月',
      `${shape.replace(/^return /, 'const now = ').replace(/;$/, '')}; return now !== ${JSON.stringify(before)};`,
    ]);
    await click(s, await waitElement(s, '.attendance-page .month-bar button', '上个月'));
    month.push(await took(s));
  }
  await click(s, await waitElement(s, '.stage-head button', '返回'));

  // The handbook: one keystroke's input to the results drawn.
  await openTile(s, '知识库');
  const queries = ['押', '押车', '雨布', '9.6', '绿通', '到付'];
  for (let i = 0; i < RUNS + 1; i++) {
    const q = queries[i % queries.length];
    // Found before the clock starts, so that its round trip is not counted.
    const box = await waitElement(s, '.knowledge input[type=search]');
    await execute(s, WATCH, [
      null,
      null,
      `const e = document.querySelector('.knowledge .kb-entry .meta, .knowledge .empty');
       return document.querySelector('.knowledge input[type=search]').value === ${JSON.stringify(q)} && !!e;`,
    ]);
    await setFieldValue(s, box, q);
    const ms = await took(s);
    // The first search builds the handbook's text cache; it is not counted.
    if (i > 0) search.push(ms);
  }
} finally {
  await closeApp(s);
}

const { row, missed } = goalTable();
const md = `### Interface: memos, attendance and the handbook in the real window

| measure | median | runs (ms) | goal | |
|---|---|---|---|---|
${row(`"备忘录" tile press to all ${listed} memos drawn`, open, 300)}
${row('"记下" to the new memo drawn at the top', add, 250)}
${row('"上个月" to that month\'s calendar drawn', month, 150)}
${row('a search typed to its results drawn', search, 50)}

${account.name} (${account.username}) with ${listed} memos (the demo's and ${MEMOS} given to the run's database). Each
memo run goes from the home page to the memo page (the page loads GET /memos afresh) and then adds one memo; the clock
starts at the click (a capture listener on the window) and stops two animation frames after the page first shows the
awaited state: every memo in the list, or the new memo at its top after the backend took it and the list reloaded.
"上个月" is pressed five times in a row (each month loads from the backend). The handbook's searches set the input's
value and send its input event (one keystroke's worth of work); the first search, which builds the text cache, is
not counted.

Load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}.

`;
writeFileSync(process.env.OUT_MD || '/dev/stdout', md);
if (missed.length) {
  console.error(`workday bench: goal not met: ${missed.join('; ')}`);
  process.exitCode = 1;
}
