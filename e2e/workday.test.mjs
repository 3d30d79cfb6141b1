// The workbench's own pages in the real window: memos (markup stays text, on
// the page and on the home card; edit, save, delete), attendance (in, out,
// the previous month's late and absent days), performance (the day's and
// month's figures, a recent deal opening its order, "录业绩") and the
// handbook (a search, a result at its section, back to the kept query).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { privateHome, withApp } from './lib/app.mjs';
import { openTile } from './lib/dispatch.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  backendCommand,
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

const memoTexts = (s) =>
  execute(s, `return [...document.querySelectorAll('.memos-page .memo-text')].map((m) => m.textContent);`);

/** The button labelled `label` inside the memo whose text is `text`. */
async function memoButton(s, text, label) {
  const b = await waitFor(() =>
    execute(
      s,
      `const memo = [...document.querySelectorAll('.memos-page .memo-note')]
         .find((m) => m.querySelector('.memo-text')?.textContent === arguments[0]);
       return memo ? [...memo.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1]) ?? null : null;`,
      [text, label],
    ),
  );
  return b[ELEMENT];
}

describe('workbench pages', needsBackend, () => {
  it('李娜: a memo with markup is kept as text on the page and the card, edited and deleted', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    const text = `<b>明早9点</b> 回电昆山鑫隆 139-1234-5678 ${Date.now() % 100000}`;
    await withApp(privateHome('memos'), async (s) => {
      await signInWithPin(s, account, '3141');
      await openTile(s, '备忘录');
      await waitFor(() => execute(s, `return document.querySelectorAll('.memos-page .memo-note').length > 0;`));
      await sendKeys(s, await waitElement(s, '.memos-page textarea'), text);
      await clickButton(s, '记下', '.memos-page');
      await waitFor(async () => (await memoTexts(s))[0] === text);
      assert.equal(await execute(s, `return document.querySelectorAll('.memos-page .memo-text b').length;`), 0);
      assert.equal(await execute(s, `return document.querySelector('.memos-page textarea').value;`), '');
      await checkA11y(s, 'memos');
      await saveScreenshot(s, 'memos');

      // The home page's card shows the newest memo, as text too.
      await clickButton(s, '返回', '.stage-head');
      await waitFor(() =>
        execute(s, `return [...document.querySelectorAll('.workbench-memos .memo-line')].some((m) => m.textContent === arguments[0]);`, [text]),
      );
      assert.equal(await execute(s, `return document.querySelectorAll('.workbench-memos b').length;`), 0);

      // Edit, save, delete.
      await click(s, await waitElement(s, '.workbench-memos'));
      await click(s, await memoButton(s, text, '修改'));
      const edited = `${text} 已改`;
      await sendKeys(s, await waitElement(s, '.memos-page textarea[aria-label="修改备忘"]'), ' 已改');
      await clickButton(s, '保存', '.memos-page .memo-note');
      await waitFor(async () => (await memoTexts(s)).includes(edited));
      await click(s, await memoButton(s, edited, '删除'));
      await waitFor(async () => !(await memoTexts(s)).includes(edited));
    });
  });

  it('张伟: punches in and out, then reads last month with its late and absent days', async () => {
    const account = DEMO.dispatch;
    resetAccount(account.username);
    backendCommand('--reset-attendance', account.username);
    await withApp(privateHome('attendance'), async (s) => {
      await signInWithPin(s, account, '2718');
      await openTile(s, '打卡');
      const punch = '.attendance-page .punch-card button';
      await waitFor(() => execute(s, `return !document.querySelector(arguments[0]).disabled;`, [punch]));
      await checkA11y(s, 'attendance');
      const first = await execute(s, `return document.querySelector(arguments[0]).textContent.trim();`, [punch]);
      await click(s, await waitElement(s, punch));
      // Clocked in: the time shows in the card's line and in today's cell.
      await waitFor(async () => {
        const label = await execute(s, `return document.querySelector(arguments[0]).textContent.trim();`, [punch]);
        return label !== first && label !== '提交中…';
      });
      const clock = await execute(
        s,
        `return document.querySelector('.attendance-page .day-grid .day.today, .attendance-page .day-grid .day:has(.day-date)')?.textContent ?? '';`,
      );
      assert.match(clock, /\d{2}:\d{2}/);
      await click(s, await waitElement(s, punch));
      await waitText(s, punch, '今日已完成');
      assert.equal(await execute(s, `return document.querySelector(arguments[0]).disabled;`, [punch]), true);
      await saveScreenshot(s, 'attendance-today');

      await clickButton(s, '上个月', '.attendance-page .month-bar');
      await waitFor(() => execute(s, `return document.querySelectorAll('.attendance-page .day-grid .day.bad').length > 0;`));
      await checkA11y(s, 'attendance last month');
      await saveScreenshot(s, 'attendance-last-month');
    });
  });

  it('李娜: 业绩 shows the figures, opens a recent deal and 录业绩', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    await withApp(privateHome('performance'), async (s) => {
      await signInWithPin(s, account, '1618');
      await openTile(s, '业绩');
      await waitFor(() =>
        execute(
          s,
          `const v = document.querySelectorAll('.perf-page .stat-grid .stat > :last-child');
           return v.length === 4 && [...v].every((e) => e.textContent !== '—');`,
        ),
      );
      const deals = await execute(s, `return document.querySelectorAll('.perf-page .perf-deal').length;`);
      assert.ok(deals > 0, 'the demo has recent deals');
      await checkA11y(s, 'performance');
      await saveScreenshot(s, 'performance');
      await clickButton(s, '录业绩', '.stage-head');
      await waitElement(s, '.manual-deal');
      await openTile(s, '业绩');
      await click(s, await waitElement(s, '.perf-page .perf-deal'));
      await waitText(s, '.nav button.active > span', '订单');
      await waitElement(s, '.orders-detail-pane .order-detail');
    });
  });

  it('陈静: 知识库 finds 押车, opens it at its section, and 返回 keeps the query', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    await withApp(privateHome('knowledge'), async (s) => {
      await signInWithPin(s, account, '1414');
      await openTile(s, '知识库');
      const search = await waitElement(s, '.knowledge input[type=search]');
      await sendKeys(s, search, '押车');
      await waitFor(() => execute(s, `return document.querySelectorAll('.knowledge .kb-entry').length > 0;`));
      await checkA11y(s, 'handbook search');
      const title = await execute(s, `return document.querySelector('.knowledge .kb-entry .card-title').textContent;`);
      await click(s, await waitElement(s, '.knowledge .kb-entry'));
      // The section's heading sits at the top of the scrolling pane.
      let offset;
      await waitFor(async () => {
        offset = await execute(
          s,
          `const h = [...document.querySelectorAll('.kb-section h2')].find((x) => x.textContent === arguments[0]);
           let pane = h?.parentElement;
           while (pane && !(/(auto|scroll)/.test(getComputedStyle(pane).overflowY) && pane.scrollHeight > pane.clientHeight)) pane = pane.parentElement;
           return h && pane ? h.getBoundingClientRect().top - pane.getBoundingClientRect().top : null;`,
          [title],
        );
        return offset !== null && offset >= -2 && offset <= 40;
      }).catch(() => assert.fail(`the section ${title} sits ${offset} px below the pane's top`));
      await checkA11y(s, 'handbook module');
      await saveScreenshot(s, 'knowledge-section');
      await clickButton(s, '返回', '.stage-head');
      await waitFor(() => execute(s, `return document.querySelector('.knowledge input[type=search]')?.value === '押车';`));
      await setFieldValue(s, await waitElement(s, '.knowledge input[type=search]'), '');
      await waitFor(() => execute(s, `return document.querySelectorAll('.knowledge .kb-entry').length === 7;`));
    });
  });
});

