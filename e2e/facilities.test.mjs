// Web view facilities the interface relies on, in the real window.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWindows, privateHome, withApp } from './lib/app.mjs';
import { click, execute, executeAsync, find, sendKeys, waitFor } from './lib/webdriver.mjs';

const OUT = join(process.env.KORVANE_ROOT || process.cwd(), 'e2e', 'out');

describe('downloads', () => {
  it('saves generated files into Downloads under the offered name, never over another', async () => {
    const home = privateHome('download');
    const offered = '提醒-2026-12-15.ics';
    const ics = 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n';
    await withApp(home, async (s) => {
      for (let i = 0; i < 2; i++) {
        await execute(
          s,
          `const a = document.createElement('a');
           a.href = URL.createObjectURL(new Blob([arguments[0]], {type: 'text/calendar'}));
           a.download = arguments[1];
           document.body.appendChild(a);
           a.click();
           a.remove();`,
          [ics, offered],
        );
      }
      const dir = join(home.home, 'Downloads');
      const second = join(dir, '提醒-2026-12-15 (1).ics');
      await waitFor(() => existsSync(second) && readFileSync(second, 'utf8') === ics);
      assert.equal(readFileSync(join(dir, offered), 'utf8'), ics);
    });
  });
});

describe('clipboard', () => {
  it('lets the page copy text after a click', async () => {
    await withApp(privateHome('clipboard'), async (s) => {
      await execute(
        s,
        `const b = document.createElement('button');
         b.id = 'copy-probe';
         b.textContent = '复制';
         b.style = 'position:fixed;top:10px;left:10px;z-index:99999';
         b.onclick = () => navigator.clipboard.writeText('13800001111')
           .then(() => { window.__copied = 'ok'; }, (e) => { window.__copied = String(e); });
         document.body.appendChild(b);`,
      );
      await click(s, await find(s, '#copy-probe'));
      const result = await waitFor(() => execute(s, 'return window.__copied'));
      assert.equal(result, 'ok');
      const pasted = await executeAsync(
        s,
        `const done = arguments[0];
         navigator.clipboard.readText().then(done, () => {
           const t = document.createElement('textarea');
           document.body.appendChild(t);
           t.focus();
           document.execCommand('paste');
           done(t.value);
         });`,
      );
      assert.equal(pasted, '13800001111');
    });
  });
});

describe('file picking', () => {
  it('hands a chosen file to the page, readable as Base64', async () => {
    const home = privateHome('pick');
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0x10]);
    const file = join(home.base, '回单.png');
    writeFileSync(file, bytes);
    await withApp(home, async (s) => {
      await execute(
        s,
        `const f = document.createElement('input');
         f.type = 'file';
         f.id = 'pick-probe';
         f.accept = 'image/*';
         f.style = 'position:fixed;top:10px;left:10px;z-index:99999';
         f.onchange = () => {
           const r = new FileReader();
           r.onload = () => { window.__picked = [f.files[0].name, String(r.result).split(',')[1]]; };
           r.readAsDataURL(f.files[0]);
         };
         document.body.appendChild(f);`,
      );
      await sendKeys(s, await find(s, '#pick-probe'), file);
      const picked = await waitFor(() => execute(s, 'return window.__picked'));
      assert.deepEqual(picked, ['回单.png', bytes.toString('base64')]);
    });
  });
});

describe('notifications', () => {
  it('start with the answer remembered for the interface', async () => {
    const home = privateHome('notify-new', { askNotifications: true });
    await withApp(home, async (s) => {
      assert.equal(await execute(s, 'return Notification.permission'), 'default');
      // The web view puts no question outside a user gesture; the interface
      // asks at the first click. The question is a dialog window of the app's
      // own over the main window.
      assert.equal(appWindows().length, 1, 'no question before the first click');
      await click(s, await find(s, 'body'));
      await waitFor(() => appWindows().length === 2, 5000);
      mkdirSync(OUT, { recursive: true });
      execFileSync('import', ['-window', 'root', join(OUT, 'notification-question.png')]);
      assert.equal(await execute(s, 'return Notification.permission'), 'default');
    });
    for (const [remembered, expected] of [
      [{ allowed: ['app://localhost'], denied: [] }, 'granted'],
      [{ allowed: [], denied: ['app://localhost'] }, 'denied'],
    ]) {
      const known = privateHome('notify');
      mkdirSync(known.configDir, { recursive: true });
      writeFileSync(join(known.configDir, 'notification-permissions.json'), JSON.stringify(remembered));
      await withApp(known, async (s) => {
        // Answered at once from the remembered choice: no question is asked.
        await execute(
          s,
          `const b = document.createElement('button');
           b.id = 'notify-probe';
           b.textContent = '提醒';
           b.style = 'position:fixed;top:10px;left:10px;z-index:99999';
           b.onclick = () => Notification.requestPermission().then((p) => { window.__answer = p; });
           document.body.appendChild(b);`,
        );
        await click(s, await find(s, '#notify-probe'));
        const answer = await waitFor(() => execute(s, 'return window.__answer'), 3000);
        assert.equal(answer, expected, JSON.stringify(remembered));
      });
    }
  });
});
