// A pool lead nobody claimed in time, in the real window: it shows its row
// and detail with the number masked, and offers neither copying nor feedback.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { withApp, privateHome } from './lib/app.mjs';
import { DEMO, resetAccount, saveScreenshot, signInWithPin, waitElement } from './lib/frame.mjs';
import { chooseLeadsTab, leadRows, leadsSettled, openLeadRow, resetLeads } from './lib/leads.mjs';
import { execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

describe('expired pool lead', needsBackend, () => {
  it('shows masked, with no 复制号码 and no feedback panel', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    resetLeads(account.username);
    await withApp(privateHome('expired-lead'), async (s) => {
      await signInWithPin(s, account, '2468');
      await chooseLeadsTab(s, '客户开拓');
      await chooseLeadsTab(s, 'A1货源');
      await leadsSettled(s);
      // The list draws a screenful at a time; the oldest pool leads come last.
      const row = await waitFor(async () => {
        const found = (await leadRows(s)).find((r) => r.text.includes('已过期'));
        if (found) return found;
        await execute(s, `const p = document.querySelector('.leads-view .lead-row')?.closest('.pane'); if (p) p.scrollTop = p.scrollHeight;`);
        return false;
      }, 15000);
      await openLeadRow(s, row.i);
      await waitElement(s, '.lead-detail');
      const detail = await execute(
        s,
        `const d = document.querySelector('.lead-detail');
         return { line: d.querySelector('.meta').textContent, buttons: [...d.querySelectorAll('button')].map((b) => b.textContent) };`,
      );
      assert.match(detail.line, /\*{4}/, 'the number stays masked');
      assert.deepEqual(detail.buttons, [], 'no claim, copy or feedback');
      assert.equal(await execute(s, `return document.querySelector('.a1-feedback')`), null);
      await execute(s, `document.querySelector('.lead-detail').scrollIntoView({ block: 'center' });`);
      await saveScreenshot(s, 'leads-a1-expired');
      await checkA11y(s, 'leads: expired pool lead');
    });
  });
});
