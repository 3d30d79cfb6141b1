// The account page's 系统通知 card in the real window: after a "不允许" the
// host keeps answering no by itself; "重新询问" has it forget that answer and
// the question is put to the user again.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { appWindows, withApp, privateHome } from './lib/app.mjs';
import { DEMO, clickButton, resetAccount, saveScreenshot, signInWithPin, waitElement, waitText } from './lib/frame.mjs';
import { openModule } from './lib/orders.mjs';
import { execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
const OUT = join(dirname(fileURLToPath(import.meta.url)), 'out');

const card = '.account-page .card:has(h2.card-title)';
const cardLine = (s) =>
  execute(
    s,
    `const c = [...document.querySelectorAll('${card}')].find((x) => x.querySelector('.card-title').textContent === '系统通知');
     return c ? c.querySelector('.meta').textContent : null;`,
  );


describe('system notification card', needsBackend, () => {
  it('after 不允许, 重新询问 puts the question again', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    const home = privateHome('notify-card', { askNotifications: true });
    const answers = join(home.configDir, 'notification-permissions.json');
    writeFileSync(answers, JSON.stringify({ allowed: [], denied: ['app://localhost'] }));

    await withApp(home, async (s) => {
      await signInWithPin(s, account, '2468');
      await openModule(s, '我的');
      await waitElement(s, '.account-page');
      await waitFor(async () => (await cardLine(s)) === '未允许');
      // The kept refusal answers by itself: no question over the window.
      assert.equal(appWindows().length, 1);
      await saveScreenshot(s, 'account-notifications-refused');
      await checkA11y(s, 'account page, notifications refused');

      await clickButton(s, '重新询问', '.account-page');
      await waitFor(() => appWindows().length === 2, 5000);
      mkdirSync(OUT, { recursive: true });
      execFileSync('import', ['-window', 'root', join(OUT, 'notification-asked-again.png')]);
      assert.deepEqual(JSON.parse(readFileSync(answers, 'utf8')), { allowed: [], denied: [] });

      // Closing the question decides nothing: the card still offers to ask.
      execFileSync('xdotool', ['key', 'Escape']);
      await waitFor(() => appWindows().length === 1, 5000);
      await waitText(s, '.account-page', /未允许/);
      assert.equal(
        await execute(s, `return [...document.querySelectorAll('.account-page button')].some((b) => b.textContent === '重新询问' && !b.disabled)`),
        true,
      );
    });
  });
});
