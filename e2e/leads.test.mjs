// Leads in the real window: the start-up warnings after sign-in, claiming
// and feedback in A1货源, the work score from the header.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { closeApp, openApp, privateHome } from './lib/app.mjs';
import {
  DEMO,
  clickButton,
  resetAccount,
  saveScreenshot,
  setUpPin,
  signIn,
  typeInto,
  waitElement,
  waitGone,
  waitScreen,
  waitText,
} from './lib/frame.mjs';
import { chooseLeadsTab, leadRows, leadsSettled, openLeadRow, resetLeads } from './lib/leads.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

const sales = DEMO.sales;

describe('leads', needsBackend, () => {
  let s;

  before(async () => {
    resetAccount(sales.username);
    resetLeads(sales.username);
    s = await openApp(privateHome('leads'));
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  it('after sign-in warns of returning leads, then shows the due appointment and opens it', async () => {
    await signIn(s, sales);
    await setUpPin(s, '1357');
    await waitScreen(s, 'shell');

    // First the reclaim warning; the due pop-up waits behind it.
    await waitText(s, '.update-dialog .modal-head', /线索即将回到线索池/);
    assert.match(
      await execute(s, `return document.querySelector('.update-dialog').textContent`),
      /5 天内会回到线索池/,
    );
    assert.equal(await execute(s, `return document.querySelectorAll('.modal').length`), 1);
    await saveScreenshot(s, 'leads-reclaim-due');
    await clickButton(s, '稍后', '.update-dialog');

    // Then today's due appointments.
    await waitText(s, '.modal .modal-head', /约定要到了/);
    const dueName = await execute(s, `return document.querySelector('.modal .card-title').textContent`);
    await saveScreenshot(s, 'leads-due');
    await clickButton(s, '去跟进', '.modal');
    await waitGone(s, '.modal');

    // A线索 · 已反馈, with that lead selected.
    await waitText(s, '.leads-view .tabs button.on', 'A线索');
    await leadsSettled(s);
    // Selected even when the result filter leaves its row out of the list.
    await waitText(s, '.leads-view .lead-detail .detail-title', dueName);
    await waitElement(s, '.leads-view .reclaim-countdown');
    await saveScreenshot(s, 'leads-followed-card');
  });

  it('claims a lead in A1货源, records "打不通" without a time and finds it by four digits', async () => {
    await chooseLeadsTab(s, '客户开拓');
    await chooseLeadsTab(s, 'A1货源');
    await waitText(s, '.leads-view .hint-line', /24 小时未认领会回到线索池/);
    await leadsSettled(s);
    const rows = await leadRows(s);
    assert.ok(rows.length > 0, 'pool leads to claim');
    // The first lead that offers "认领".
    let claimed = null;
    for (const row of rows.slice(0, 10)) {
      await openLeadRow(s, row.i);
      const canClaim = await execute(
        s,
        `return [...document.querySelectorAll('.lead-detail button')].some((b) => b.textContent === '认领')`,
      );
      if (canClaim) {
        claimed = row;
        break;
      }
    }
    assert.ok(claimed, 'a lead that can be claimed');
    await clickButton(s, '认领', '.lead-detail');
    await waitText(s, '.leads-view .banner.ok', '已认领');

    // Claimed and still selected: the A1 feedback panel. Its number may stay
    // masked while an earlier handed lead waits for feedback; the last four
    // digits show either way.
    await waitElement(s, '.a1-feedback');
    const numberLine = await execute(s, `return document.querySelector('.lead-detail .meta').textContent`);
    const lastFour = numberLine.split(' · ')[0].match(/(\d{4})\s*$/)?.[1];
    assert.ok(lastFour, numberLine);
    await click(s, await waitElement(s, '.a1-feedback .tabs button', '打不通'));
    await clickButton(s, '提交反馈', '.a1-feedback');
    await waitText(s, '.a1-feedback .banner.ok', '已提交');
    await waitText(s, '.a1-feedback .note', /打不通|再联系/);
    await saveScreenshot(s, 'leads-a1-feedback');

    // Four digits find it among the employee's own leads.
    await typeInto(s, '.leads-view input[placeholder="手机号"]', lastFour);
    await clickButton(s, '搜索', '.leads-view');
    await waitText(s, '.leads-view .hint-line.accent', '正在按手机号查找你名下的线索，不用切换页面');
    await waitFor(async () => (await leadRows(s)).some((r) => r.name === claimed.name));
    // Three digits are refused.
    await typeInto(s, '.leads-view input[placeholder="手机号"]', lastFour.slice(1));
    await clickButton(s, '搜索', '.leads-view');
    await waitText(s, '.leads-view .hint-line.bad', '至少输入 4 位数字');
    await clickButton(s, '清除', '.leads-view');
  });

  it('opens the work score from the header badge and goes back', async () => {
    const badge = await waitElement(s, '.leads-view button[title="工作评分"]');
    await waitFor(async () => /%$/.test(await execute(s, 'return arguments[0].textContent', [{ 'element-6066-11e4-a52e-4f735466cecf': badge }])));
    await click(s, badge);
    await waitElement(s, '.work-score .card');
    await saveScreenshot(s, 'leads-work-score');
    await clickButton(s, '返回', '.work-score');
    await waitElement(s, '.leads-view');
  });
});
