// Leads in the real window: the start-up warnings after sign-in, claiming
// and feedback in A1货源, the work score from the header.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import ICAL from '../ui/node_modules/ical.js/dist/ical.js';

import { closeApp, openApp, privateHome } from './lib/app.mjs';
import { setFieldValue } from './lib/field.mjs';
import {
  DEMO,
  clickButton,
  settleStartup as settleStartupQuietly,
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
import { chooseTab, detailAction, notice, openCard, openOrders, resetOrders } from './lib/orders.mjs';
import { click, execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

const sales = DEMO.sales;
const NOTIFY_LOG = process.env.KORVANE_E2E_NOTIFY_LOG;

/** The Notify calls the run's stand-in notification service has recorded. */
function notified() {
  if (!NOTIFY_LOG || !existsSync(NOTIFY_LOG)) return [];
  return readFileSync(NOTIFY_LOG, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((c) => c.call === 'Notify');
}

/** A UTC+8 wall-clock text of an instant, "YYYY-MM-DDTHH:MM:SS" as the date-time field holds it. */
function chinaField(ms) {
  return new Date(ms + 8 * 3600e3).toISOString().slice(0, 19);
}

describe('leads', needsBackend, () => {
  let s;
  let home;

  before(async () => {
    resetAccount(sales.username);
    resetLeads(sales.username);
    resetOrders(sales.username);
    home = privateHome('leads');
    s = await openApp(home);
  });

  after(async () => {
    if (s) await closeApp(s);
  });

  it('after sign-in warns of returning leads, then shows the due appointment and opens it', async () => {
    await signIn(s, sales);
    await setUpPin(s, '1357');
    await waitScreen(s, 'shell');

    // The unread announcements come first, one at a time.
    await waitText(s, '.modal .modal-head', /^公告/);
    const noticeTitle = () => execute(s, `return document.querySelector('.modal .modal-head h2')?.textContent ?? ''`);
    for (let title = await noticeTitle(); /^公告/.test(title); ) {
      if (title === '公告 1/3') {
        await saveScreenshot(s, 'leads-notice');
        await checkA11y(s, 'notice pop-up');
      }
      // "下一条" while more follow, "知道了" on the last.
      await click(s, await waitElement(s, '.modal .btn.primary'));
      const before = title;
      title = await waitFor(async () => {
        const t = await noticeTitle();
        return t !== before && t !== null ? t || ' ' : false;
      });
    }

    // Then the reclaim warning; the due pop-up waits behind it.
    await waitText(s, '.update-dialog .modal-head', /线索即将回到线索池/);
    assert.match(
      await execute(s, `return document.querySelector('.update-dialog').textContent`),
      /5 天内会回到线索池/,
    );
    assert.equal(await execute(s, `return document.querySelectorAll('.modal').length`), 1);
    await saveScreenshot(s, 'leads-reclaim-due');
    await checkA11y(s, 'reclaim-due dialog');
    await clickButton(s, '稍后', '.update-dialog');

    // Then today's due appointments.
    await waitText(s, '.modal .modal-head', /约定要到了/);
    const dueName = await execute(s, `return document.querySelector('.modal .card-title').textContent`);
    await saveScreenshot(s, 'leads-due');
    await checkA11y(s, 'due pop-up');
    await clickButton(s, '去跟进', '.modal');
    await waitGone(s, '.modal');

    // A线索 · 已反馈, with that lead selected.
    await waitText(s, '.leads-view .tabs button.on', 'A线索');
    await leadsSettled(s);
    // Selected even when the result filter leaves its row out of the list.
    await waitText(s, '.leads-view .lead-detail .detail-title', dueName);
    await waitElement(s, '.leads-view .reclaim-countdown');
    await saveScreenshot(s, 'leads-followed-card');
    await checkA11y(s, 'leads: followed lead');
  });

  it('claims a lead in A1货源, records "打不通" without a time and finds it by four digits', async () => {
    await chooseLeadsTab(s, '客户开拓');
    await chooseLeadsTab(s, 'A1货源');
    await waitText(s, '.leads-view .hint-line', /24 小时未认领会回到线索池/);
    await leadsSettled(s);
    await checkA11y(s, 'leads: A1货源');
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
    await checkA11y(s, 'A1 feedback');

    // Four digits find it among the employee's own leads.
    await typeInto(s, '.leads-view input[placeholder="手机号"]', lastFour);
    await clickButton(s, '搜索', '.leads-view');
    await waitText(s, '.leads-view .hint-line.accent', '正在按手机号查找你名下的线索，不用切换页面');
    await waitFor(async () => (await leadRows(s)).some((r) => r.name === claimed.name));
    // Three digits are refused.
    await typeInto(s, '.leads-view input[placeholder="手机号"]', lastFour.slice(1));
    await clickButton(s, '搜索', '.leads-view');
    await waitText(s, '.leads-view .hint-line.bad', '至少输入 4 位数字');
    await checkA11y(s, 'leads: phone search');
    await clickButton(s, '清除', '.leads-view');
  });

  it('books the next shipment from the lead card: calendar file, then the system notification', async () => {
    await chooseLeadsTab(s, '货主线索');
    await chooseLeadsTab(s, 'A线索');
    await click(s, await waitFor(() => execute(s, `return [...document.querySelectorAll('.leads-view button')].find((b) => b.textContent.startsWith('已反馈')) || null`)).then((e) => Object.values(e)[0]));
    await leadsSettled(s);
    // A lead with a plain name (hostile demo rows have markup and long names).
    const row = (await leadRows(s)).find((r) => /^[\u4e00-\u9fa5]{2,4}$/.test(r.name));
    assert.ok(row, 'a followed lead with a plain name');
    await openLeadRow(s, row.i);
    await waitText(s, '.lead-card .card-title', row.name);
    await checkA11y(s, 'lead card');

    await clickButton(s, '复制号码', '.lead-card');
    await waitText(s, '.lead-card .hint-line.ok', /^号码已复制：\d{7,}$/);

    await click(s, await waitElement(s, '.lead-card .tabs button', '约了下次发货'));
    const at = Math.floor(Date.now() / 1000) * 1000 + (29 * 60 + 40) * 1000;
    const field = await waitElement(s, '.lead-card input[type=datetime-local]');
    await setFieldValue(s, field, chinaField(at));
    // The field drops ":00" seconds from its value; the reminder shows the value the field holds.
    const shown = await execute(s, 'return arguments[0].value', [{ 'element-6066-11e4-a52e-4f735466cecf': field }]);
    assert.equal(shown, chinaField(at).replace(/:00$/, ''));
    const note = '带尾板,9.6米\n上午装车';
    const box = await waitElement(s, '.lead-card textarea');
    await setFieldValue(s, box, note);
    const before = notified().length;
    await clickButton(s, '再次跟进', '.lead-card');
    await waitText(s, '.lead-card .banner.ok', '已提交，到点前 30 分钟本机提醒；日历文件已下载');
    await saveScreenshot(s, 'leads-card-booked');
    await checkA11y(s, 'lead card, booked');

    // The calendar file in Downloads, read by a real parser.
    const title = `约定发货 · ${row.name}`;
    const file = join(home.home, 'Downloads', `${title}.ics`);
    await waitFor(() => existsSync(file), 10000);
    const event = new ICAL.Component(ICAL.parse(readFileSync(file, 'utf8'))).getFirstSubcomponent('vevent');
    assert.equal(event.getFirstPropertyValue('dtstart').toUnixTime() * 1000, at);
    assert.equal(event.getFirstPropertyValue('summary'), title);
    assert.equal(event.getFirstPropertyValue('description'), note);
    assert.equal(event.getFirstSubcomponent('valarm').getFirstPropertyValue('trigger').toString(), '-PT30M');

    // 29 min 40 s ahead: the reminder is already due and shows within seconds.
    if (NOTIFY_LOG) {
      const call = await waitFor(() => notified().slice(before).find((c) => c.summary === title), 10000);
      assert.equal(call.app_name, '骆程CRM');
      assert.equal(call.body, `${shown.replace('T', ' ')} · ${note}`);
    }
  });

  it('notifies a reminder found 30 s overdue at the next start, before anyone signs in', { skip: !NOTIFY_LOG && 'no notification stand-in in this run' }, async () => {
    await execute(
      s,
      `localStorage.setItem('kr.desktop.reminders', JSON.stringify([
         { key: 'lead:1:overdue', title: '约定发货 · 开机补提醒', body: '补提醒', at: '', fireAt: Date.now() - 30000 },
       ]));
       localStorage.removeItem('kr.desktop.session');`,
    );
    await closeApp(s);
    const before = notified().length;
    s = await openApp(home);
    const call = await waitFor(() => notified().slice(before).find((c) => c.summary === '约定发货 · 开机补提醒'), 10000);
    assert.equal(call.body, '补提醒');
    await waitScreen(s, 'login');
    await checkA11y(s, 'login after a restart');
    await signIn(s, sales);
    await waitScreen(s, 'shell');
  });

  it('records an order lead feedback "信息部" and a contact result "明天9点"', async () => {
    await settleStartupQuietly(s);
    await openOrders(s);
    await chooseTab(s, '跟单中');
    await openCard(s, 0);
    const panel = await waitElement(s, '.order-lead-feedback');
    assert.ok(panel);
    await checkA11y(s, 'order detail with the lead feedback');
    await click(s, await waitElement(s, '.order-lead-feedback .tabs button', '信息部'));
    // "提交反馈", or "再次反馈" when the order has feedback already.
    await click(s, await waitElement(s, '.order-lead-feedback button.primary'));
    await notice(s, '线索反馈已提交');
    // Reopened from the stored feedback: 信息部 selected.
    await waitText(s, '.order-lead-feedback .tabs button.on', '信息部');
    await waitText(s, '.order-lead-feedback .note', /信息部|空号或不是货主|invalid/);

    await detailAction(s, '联系结果');
    await waitText(s, '.modal .modal-head', /联系结果/);
    await saveScreenshot(s, 'orders-contact-result');
    await checkA11y(s, 'contact result dialog');
    await clickButton(s, '约定再联系', '.modal');
    await clickButton(s, '明天9点', '.modal');
    await notice(s, '下次联系设为明天 9:00');
  });

  it('opens the work score from the header badge and goes back', async () => {
    await click(s, await waitElement(s, '.nav button > span', '货主线索'));
    const badge = await waitElement(s, '.leads-view button[title="工作评分"]');
    await waitFor(async () => /%$/.test(await execute(s, 'return arguments[0].textContent', [{ 'element-6066-11e4-a52e-4f735466cecf': badge }])));
    await click(s, badge);
    await waitElement(s, '.work-score .card');
    await saveScreenshot(s, 'leads-work-score');
    await checkA11y(s, 'work score');
    await clickButton(s, '返回', '.work-score');
    await waitElement(s, '.leads-view');
  });
});
