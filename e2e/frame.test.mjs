// The interface frame end to end: login with its agreement gate, the lock
// PIN, the shell, session restore and expiry, and the legal reader, in the
// real window against the substitute backend (demo accounts).
//
// Every test first puts its demo account back to the seeded state, so the
// tests do not depend on one another or on other files using the accounts.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { HOLD_BRIDGE, privateHome, withApp } from './lib/app.mjs';
import {
  DEMO,
  clickButton,
  exists,
  lockNow,
  resetAccount,
  revokeSessions,
  saveScreenshot,
  setUpPin,
  signIn,
  signInWithPin,
  storedSession,
  typeInto,
  unlockWith,
  waitElement,
  waitScreen,
  waitText,
} from './lib/frame.mjs';
import { click, execute } from './lib/webdriver.mjs';

const hasBackend = Boolean(process.env.KORVANE_BACKEND_URL);
const needsBackend = hasBackend ? {} : { skip: 'the substitute backend is not built' };

function assertWindowShot(size, name) {
  assert.deepEqual([size.width, size.height], [1280, 820], `${name} screenshot size`);
}

const bannerBad = (scope) => `${scope} .banner.bad`;

describe('sign-in and the first lock PIN', needsBackend, () => {
  it('asks for the agreement, shows the backend refusal, then sets a PIN and opens the shell', async () => {
    const account = DEMO.solo;
    resetAccount(account.username);
    await withApp(privateHome('signin'), async (s) => {
      await waitScreen(s, 'login');
      // The account field has the focus; the button waits for both fields.
      const start = await execute(
        s,
        `const a = document.activeElement;
         return {focused: a.closest('.login-panel') !== null && a.type,
                 disabled: document.querySelector('.login-panel button[type=submit]').disabled};`,
      );
      assert.deepEqual(start, { focused: 'text', disabled: true });
      assertWindowShot(await saveScreenshot(s, 'login'), 'login');
      await checkA11y(s, 'login');

      // Not ticked: the gate message, and nothing happens.
      await signIn(s, account, { agree: false });
      await waitText(s, bannerBad('.login-panel'), '请先阅读并同意用户协议和隐私政策');
      assert.equal(await storedSession(s), null);
      await checkA11y(s, 'login with the agreement message');

      // Ticked but a wrong password: the backend's own message.
      await signIn(s, account, { password: 'not-the-password' });
      await waitText(s, bannerBad('.login-panel'), '账号或密码错误');
      await waitScreen(s, 'login');

      // The right password: the session is stored and the PIN must be set first.
      await signIn(s, account);
      await waitScreen(s, 'setup');
      const stored = await storedSession(s);
      assert.equal(stored.username, account.username);
      assert.equal(stored.displayName, account.name);
      assert.ok(stored.token.length > 0);
      assertWindowShot(await saveScreenshot(s, 'pin-setup'), 'pin-setup');
      await checkA11y(s, 'PIN setup');

      // The lock button under the setup dialog cannot be reached.
      const lockButton = await waitElement(s, '.rail-foot button', '锁屏');
      await assert.rejects(click(s, lockButton));
      await waitScreen(s, 'setup');

      // Letters are dropped as typed; a different repeat is refused.
      await setUpPin(s, '12a34', '1235');
      await waitText(s, bannerBad('.lock-dialog'), '两次密码不一致');
      await waitScreen(s, 'setup');
      await setUpPin(s, '1234');
      await waitScreen(s, 'shell');

      await waitText(s, '.status-toggle', /接单中\s*陈静/);
      await waitText(s, '.nav button.active > span', '货主线索');
      assertWindowShot(await saveScreenshot(s, 'shell'), 'shell');
      await checkA11y(s, 'shell');
    });
  });
});

describe('lock screen', needsBackend, () => {
  it('locks by hand, refuses a wrong PIN and unlocks with the right one', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    await withApp(privateHome('lock'), async (s) => {
      await signInWithPin(s, account, '2468');
      await lockNow(s);
      await waitText(s, '.lock-dialog .meta', '李娜 · 输入锁屏密码继续');
      assertWindowShot(await saveScreenshot(s, 'lock'), 'lock');
      await checkA11y(s, 'lock dialog');

      // The shell underneath cannot be used while locked.
      const orders = await waitElement(s, '.nav button > span', '订单');
      await assert.rejects(click(s, orders));
      await waitText(s, '.nav button.active > span', '货主线索');

      await unlockWith(s, '1357');
      await waitText(s, bannerBad('.lock-dialog'), '锁屏密码不对');
      await waitScreen(s, 'locked');
      await checkA11y(s, 'lock dialog with a wrong PIN');

      await unlockWith(s, '2468');
      await waitScreen(s, 'shell');
      await click(s, orders);
      await waitText(s, '.nav button.active > span', '订单');
    });
  });

  it('resets a forgotten PIN with the login password', async () => {
    const account = DEMO.dispatch;
    resetAccount(account.username);
    await withApp(privateHome('reset'), async (s) => {
      await signInWithPin(s, account, '1111');
      await lockNow(s);
      await clickButton(s, '忘记锁屏密码', '.lock-dialog');
      await waitScreen(s, 'reset');
      await checkA11y(s, 'lock dialog, reset');

      const fill = async (password, pin, repeat) => {
        await typeInto(s, '.lock-dialog input[placeholder="登录密码"]', password);
        await typeInto(s, '.lock-dialog input[placeholder="新锁屏密码（4–8 位数字）"]', pin);
        await typeInto(s, '.lock-dialog input[placeholder="确认新锁屏密码"]', repeat);
        await clickButton(s, '保存', '.lock-dialog');
      };
      // A wrong login password is the backend's refusal; the PIN stays.
      await fill('wrong-password', '5555', '5555');
      await waitText(s, bannerBad('.lock-dialog'), '登录密码不对');
      await fill(account.password, '5555', '5556');
      await waitText(s, bannerBad('.lock-dialog'), '两次新锁屏密码不一致');
      await waitScreen(s, 'reset');

      await fill(account.password, '5555', '5555');
      await waitScreen(s, 'shell');

      // The old PIN no longer opens the lock; the new one does.
      await lockNow(s);
      await unlockWith(s, '1111');
      await waitText(s, bannerBad('.lock-dialog'), '锁屏密码不对');
      await unlockWith(s, '5555');
      await waitScreen(s, 'shell');
    });
  });
});

describe('session across restarts and expiry', needsBackend, () => {
  it('restores the stored session on restart, unlocked, and drops it once revoked', async () => {
    const account = DEMO.manager;
    resetAccount(account.username);
    const home = privateHome('restart');
    const token = await withApp(home, async (s) => {
      await signInWithPin(s, account, '8080');
      return (await storedSession(s)).token;
    });

    // Same user again: straight to the shell, no login and no lock dialog.
    await withApp(home, async (s) => {
      await waitScreen(s, 'shell');
      await waitText(s, '.status-toggle', /王建国/);
      await checkA11y(s, 'restored shell');
      const stored = await storedSession(s);
      assert.equal(stored.token, token);
      assert.equal(stored.isManager, true);
    });

    // Revoked while the app was closed: the restore fails and the login screen shows.
    revokeSessions(account.username);
    await withApp(home, async (s) => {
      await waitScreen(s, 'login');
      assert.equal(await storedSession(s), null);
    });
  });

  it('returns to a fresh login screen when a call answers 401', async () => {
    const account = DEMO.sales;
    resetAccount(account.username);
    const home = privateHome('expiry');
    await withApp(home, async (s) => {
      await signInWithPin(s, account, '4321');
      revokeSessions(account.username);
      // Any call with the revoked token ends the session: here the status switch.
      await click(s, await waitElement(s, '.status-toggle'));
      await waitScreen(s, 'login');
      assert.equal(await storedSession(s), null);
      const form = await execute(
        s,
        `const p = document.querySelector('.login-panel');
         return [...p.querySelectorAll('input')].map((i) => i.type === 'checkbox' ? i.checked : i.value);`,
      );
      assert.deepEqual(form, ['', '', false]);
      await checkA11y(s, 'login after expiry');

      // The next sign-in asks no PIN setup: the PIN belongs to the account.
      // Here the status call fails once, so the setup dialog shows; the
      // backend refuses a second PIN and the lock dialog takes over, opened
      // by the real PIN.
      await execute(
        s,
        `${HOLD_BRIDGE}
         const post = kr.postMessage.bind(kr);
         let failed = false;
         kr.postMessage = (m) => {
           if (!failed && m.cmd === 'api_call' && m.args.method === 'GET' && m.args.path === '/auth/desktop-lock') {
             failed = true;
             return Promise.reject('0:网络连接失败，请稍后再试');
           }
           return post(m);
         };`,
      );
      await signIn(s, account);
      await setUpPin(s, '9999');
      await waitScreen(s, 'locked');
      await unlockWith(s, '9999');
      await waitText(s, bannerBad('.lock-dialog'), '锁屏密码不对');
      await unlockWith(s, '4321');
      await waitScreen(s, 'shell');
    });
  });
});

describe('legal reader', () => {
  it('opens the agreement, follows to the privacy policy and back, and keeps the form', async () => {
    await withApp(privateHome('legal'), async (s) => {
      await waitScreen(s, 'login');
      await typeInto(s, '.login-panel input:not([type])', 'someone');

      const reader = async (bar, heading) => {
        await waitText(s, '.legal-bar span', bar);
        await waitText(s, '.legal-doc h1', heading);
        const layer = await execute(
          s,
          `return {label: document.querySelector('.legal-layer').getAttribute('aria-label'),
                   top: document.querySelector('.legal-scroll').scrollTop};`,
        );
        // Announced by its bar title; a new document starts at the top.
        assert.deepEqual(layer, { label: bar, top: 0 });
      };
      await clickButton(s, '《用户协议》', '.login-panel');
      await reader('用户协议', '骆程CRM 用户协议');
      assertWindowShot(await saveScreenshot(s, 'legal-terms'), 'legal-terms');
      await checkA11y(s, 'legal reader: terms');

      // The agreement links to the privacy policy twice; the first is in article 7.
      await clickButton(s, '查看隐私政策', '.legal-doc');
      await reader('隐私政策', '骆程CRM 隐私政策');
      await checkA11y(s, 'legal reader: privacy');
      await clickButton(s, '查看用户协议', '.legal-doc');
      await reader('用户协议', '骆程CRM 用户协议');

      await clickButton(s, '关闭', '.legal-bar');
      assert.equal(await exists(s, '.legal-layer'), false);
      const form = await execute(
        s,
        `return [document.querySelector('.login-panel input').value,
                 document.querySelector('.login-panel input[type=checkbox]').checked];`,
      );
      assert.deepEqual(form, ['someone', false]);
    });
  });
});
