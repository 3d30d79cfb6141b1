// The account page in the real window: care mode kept across a restart, the
// lock PIN and the login password changed, the update check against the
// demo update site, and the device lock.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { appBinary, closeApp, listening, openApp, privateHome } from './lib/app.mjs';
import {
  DEMO,
  backendCommand,
  clickButton,
  lockNow,
  resetAccount,
  saveScreenshot,
  screen,
  signIn,
  signInWithPin,
  storedSession,
  typeInto,
  unlockWith,
  waitElement,
  waitScreen,
  waitText,
} from './lib/frame.mjs';
import { openModule } from './lib/orders.mjs';
import { execute, waitFor } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };
// The dev build's update base.
const UPDATE_PORT = 18444;

const page = '.account-page';
const careOn = (s) => execute(s, `return document.documentElement.getAttribute('data-care');`);

async function openAccount(s) {
  await openModule(s, '我的');
  await waitElement(s, page);
  // The version line shows once the local version is read.
  await waitText(s, `${page} .account-pane`, /当前 /);
}

async function pressInCard(s, title, label) {
  const el = await waitFor(() =>
    execute(
      s,
      `const c = [...document.querySelectorAll('${page} .card')].find((x) => x.querySelector('.card-title')?.textContent === arguments[0]);
       return c ? [...c.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1] && !b.disabled) || null : null;`,
      [title, label],
    ),
  );
  await execute(s, 'arguments[0].click();', [el]);
}

const bottomBanner = `${page} form:last-of-type .banner`;

function startUpdateSite() {
  const dir = join(dirname(appBinary()), 'dev-secrets');
  const site = spawn(
    join(dirname(appBinary()), 'korvane-update-site'),
    ['--cert', join(dir, 'server.pem'), '--key', join(dir, 'server.key'), '--port', String(UPDATE_PORT)],
    { stdio: 'ignore' },
  );
  return site;
}


describe('account page', needsBackend, () => {
  it('keeps care mode across a restart, changes the PIN and the password, checks for updates', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    const home = privateHome('account');
    const newPassword = 'lc-chen-2027';
    let site = null;
    try {
      const s1 = await openApp(home);
      try {
        await signInWithPin(s1, account, '2468');
        await openAccount(s1);
        assert.equal(await careOn(s1), '0');
        await waitText(s1, `${page} .account-pane`, /标准字号。打开后整页再大一档/);
        await saveScreenshot(s1, 'account');
        await checkA11y(s1, 'account page');
        await pressInCard(s1, '字号加大', '打开');
        assert.equal(await careOn(s1), '1');
        await waitText(s1, `${page} .account-pane`, /字号已加大，适合长时间看单/);
        await saveScreenshot(s1, 'account-care');
        await checkA11y(s1, 'account page, care mode');

        // A wrong current PIN: the backend's message under the password form.
        const pins = `${page} form:first-of-type input`;
        const pinFields = await execute(s1, `return document.querySelectorAll(arguments[0]).length;`, [pins]);
        assert.equal(pinFields, 3);
        await typeInto(s1, `${page} input[placeholder="当前锁屏密码"]`, '1111');
        await typeInto(s1, `${page} input[placeholder="新锁屏密码（4–8 位数字）"]`, '8642');
        await typeInto(s1, `${page} input[placeholder="确认新锁屏密码"]`, '8642');
        await clickButton(s1, '保存锁屏密码', page);
        await waitText(s1, `${page} .banner.bad`, /锁屏密码不对/);
        await checkA11y(s1, 'account page with a PIN error');
        // The right one changes it; the fields empty.
        await typeInto(s1, `${page} input[placeholder="当前锁屏密码"]`, '2468');
        await clickButton(s1, '保存锁屏密码', page);
        await waitText(s1, `${page} .banner`, '锁屏密码已更新');
        assert.equal(
          await execute(s1, `return document.querySelector('${page} input[placeholder="当前锁屏密码"]').value;`),
          '',
        );
        await lockNow(s1);
        await unlockWith(s1, '2468');
        await waitText(s1, '.lock-dialog .banner.bad', '锁屏密码不对');
        await unlockWith(s1, '8642');
        await waitScreen(s1, 'shell');

        // The login password: changed here, then used to sign in again.
        await typeInto(s1, `${page} input[placeholder="当前密码"]`, account.password);
        await typeInto(s1, `${page} input[placeholder="新密码（至少 6 位）"]`, newPassword);
        await typeInto(s1, `${page} input[placeholder="确认新密码"]`, newPassword);
        await clickButton(s1, '保存', page);
        await waitText(s1, `${page} .banner`, '密码已更新');
        assert.notEqual(await storedSession(s1), null, 'this session stays signed in');

        // The update check: the site is down first, then publishes a newer version.
        await clickButton(s1, '检查', page);
        await waitText(s1, `${page} .bad-text`, '暂时无法检查更新');
        site = startUpdateSite();
        await waitFor(() => listening(UPDATE_PORT), 10000);
        await clickButton(s1, '检查', page);
        await waitElement(s1, '.update-dialog');
        await waitText(s1, `${page} .account-pane`, /有新版本 /);
        await checkA11y(s1, 'update dialog');
        await clickButton(s1, '稍后', '.update-dialog');
        // Down again, so the next start's own check finds nothing to offer.
        site.kill();
        site = null;
        await waitFor(async () => !(await listening(UPDATE_PORT)), 10000);

        await clickButton(s1, '退出登录', page);
        await waitScreen(s1, 'login');
        assert.equal(await storedSession(s1), null);
      } finally {
        await closeApp(s1);
      }

      // A restart: care mode applies before the login form is drawn.
      const s2 = await openApp(home);
      try {
        const first = await execute(
          s2,
          `return {care: document.documentElement.getAttribute('data-care'), form: document.querySelector('.login-panel') !== null};`,
        );
        assert.equal(first.care, '1');
        await waitScreen(s2, 'login');
        await signIn(s2, account, { password: newPassword });
        // The PIN belongs to the account: no setup dialog, straight to the shell.
        await waitScreen(s2, 'shell');
        assert.equal(await screen(s2), 'shell');
      } finally {
        await closeApp(s2);
      }
    } finally {
      site?.kill();
      // Back to the demo password for whoever comes next.
      resetAccount(account.username);
    }
  });

  it('binds the account to this computer and releases it again', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    const home = privateHome('account-lock');
    const s = await openApp(home);
    try {
      await signInWithPin(s, account, '2468');
      await openAccount(s);
      await waitText(s, `${page} .account-pane`, /关闭后，这个账号可以在其他设备登录/);
      await pressInCard(s, '设备锁', '开启');
      await waitText(s, `${page} .account-pane`, /已绑定 /);
      await checkA11y(s, 'account page, device bound');
      const stored = await storedSession(s);
      assert.equal(stored.deviceLock.enabled, true);
      await pressInCard(s, '设备锁', '关闭');
      await waitText(s, `${page} .account-pane`, /关闭后，这个账号可以在其他设备登录/);
      assert.equal((await storedSession(s)).deviceLock.enabled, false);
    } finally {
      await closeApp(s);
      backendCommand('--reset-account', account.username);
    }
  });
});
