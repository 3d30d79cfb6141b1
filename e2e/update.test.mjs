// The update on Linux in the real window. The local update site publishes the
// next release as a signed Debian package (korvane-desktop-next, the same
// program built as the next version). Installed in place, through stand-ins
// for the authorisation prompt and the package installer under a folder laid
// out like "/", the application comes back as the new version; where the
// running copy cannot be replaced (this build folder), a forced release
// saves the checked package into Downloads instead.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';

import { checkA11y } from './lib/a11y.mjs';
import { appBinary, invoke, listening, privateHome } from './lib/app.mjs';
import { clickButton, saveScreenshot, waitElement, waitText } from './lib/frame.mjs';
import { deleteSession, execute, newSession, setTimeouts, waitFor } from './lib/webdriver.mjs';

// The dev build's update site and version; korvane-desktop-next is one more.
const UPDATE_PORT = 18444;
const NEXT = { code: 11, name: '0.1.9-next' };
const PACKAGE = 'korvane-desktop-linux-amd64.deb';

const build = () => dirname(appBinary());


/** The next release as a Debian package, made by dpkg-deb from a small tree. */
function nextPackage(dir) {
  const tree = join(dir, 'tree');
  mkdirSync(join(tree, 'DEBIAN'), { recursive: true });
  mkdirSync(join(tree, 'usr', 'bin'), { recursive: true });
  writeFileSync(
    join(tree, 'DEBIAN', 'control'),
    `Package: korvane-desktop\nVersion: ${NEXT.name}\nArchitecture: amd64\n` +
      'Maintainer: Korvane <desktop@example.com>\nDescription: 骆程CRM 电脑端 (test release)\n',
  );
  copyFileSync(join(build(), 'korvane-desktop-next'), join(tree, 'usr', 'bin', 'korvane-desktop'));
  chmodSync(join(tree, 'usr', 'bin', 'korvane-desktop'), 0o755);
  const deb = join(dir, PACKAGE);
  const made = spawnSync('dpkg-deb', ['--root-owner-group', '-Znone', '-b', tree, deb], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  return deb;
}

async function startSite(args) {
  const secrets = join(build(), 'dev-secrets');
  const site = spawn(
    join(build(), 'korvane-update-site'),
    ['--cert', join(secrets, 'server.pem'), '--key', join(secrets, 'server.key'), '--port', String(UPDATE_PORT),
     '--code', String(NEXT.code), '--name', NEXT.name, '--signing-key', join(secrets, 'update-signing.key'), ...args],
    { stdio: 'ignore' },
  );
  await waitFor(() => listening(UPDATE_PORT), 10000);
  return site;
}

async function stopSite(site) {
  site.kill();
  await waitFor(async () => !(await listening(UPDATE_PORT)), 10000);
}

/** Opens `binary` for `home` under the driver, like openApp does for the build's program. */
async function open(binary, home, extraEnv = {}) {
  const s = await newSession(binary, [], { ...home.env, ...extraEnv });
  await setTimeouts(s, { script: 30000 });
  await waitFor(async () => (await execute(s, 'return document.readyState')) === 'complete');
  return s;
}

async function close(s) {
  // The session of a program that has quit by itself ends with an error.
  await deleteSession(s).catch(() => {});
}

/** Processes running exactly `binary` (a replaced file reads "... (deleted)"). */
function running(binary) {
  return readdirSync('/proc')
    .filter((p) => /^\d+$/.test(p))
    .filter((p) => {
      try {
        return readlinkSync(`/proc/${p}/exe`) === binary;
      } catch {
        return false;
      }
    })
    .map(Number);
}

const buttons = (s) =>
  execute(s, `return [...document.querySelectorAll('.update-dialog button')].map((b) => b.textContent.trim());`);

describe('update on Linux', () => {
  it('installs the signed package through the prompt and the installer and comes back as the new version', async () => {
    const home = privateHome('update-install');
    const work = join(home.base, 'release');
    mkdirSync(work);
    const deb = nextPackage(work);

    // "/" of a computer where the package is installed: the program, its
    // file list, and stand-ins for pkexec and apt-get that log what they run.
    const root = join(home.base, 'root');
    const bin = join(root, 'usr', 'bin');
    const installed = join(bin, 'korvane-desktop');
    const log = join(root, 'commands.log');
    mkdirSync(bin, { recursive: true });
    mkdirSync(join(root, 'var', 'lib', 'dpkg', 'info'), { recursive: true });
    copyFileSync(appBinary(), installed);
    chmodSync(installed, 0o755);
    writeFileSync(
      join(root, 'var', 'lib', 'dpkg', 'info', 'korvane-desktop.list'),
      '/.\n/usr\n/usr/bin\n/usr/bin/korvane-desktop\n',
    );
    writeFileSync(join(bin, 'pkexec'), `#!/bin/sh\necho "pkexec $*" >> '${log}'\nexec "$@"\n`);
    // Unpacks the package and renames its program into place, as dpkg does.
    writeFileSync(
      join(bin, 'apt-get'),
      `#!/bin/sh\necho "apt-get $*" >> '${log}'\n[ "$1 $2" = "install -y" ] || exit 100\n` +
        `t=$(mktemp -d) && dpkg-deb -x "$3" "$t" && mv "$t/usr/bin/korvane-desktop" '${installed}' && rm -rf "$t"\n`,
    );
    chmodSync(join(bin, 'pkexec'), 0o755);
    chmodSync(join(bin, 'apt-get'), 0o755);

    const site = await startSite(['--package', deb]);
    let relaunched = [];
    try {
      const s = await open(installed, home, { KORVANE_E2E_SYSTEM_ROOT: root });
      try {
        await waitElement(s, '.update-dialog');
        await waitText(s, '.update-dialog .meta', `新版本 ${NEXT.name}`);
        assert.deepEqual(await buttons(s), ['稍后', '立即更新']);
        await saveScreenshot(s, 'update-install-in-place');
        await checkA11y(s, 'update dialog, installs in place');
        const old = running(installed);
        assert.equal(old.length, 1);
        await clickButton(s, '立即更新', '.update-dialog');
        // The old program quits; the new one starts once it has ended.
        relaunched = await waitFor(() => {
          const now = running(installed).filter((p) => !old.includes(p));
          return now.length > 0 && !existsSync(`/proc/${old[0]}`) && now;
        }, 60000);
      } finally {
        await close(s);
      }
      const package_ = join(home.configDir, 'updates', PACKAGE);
      assert.equal(
        readFileSync(log, 'utf8'),
        `pkexec ${join(bin, 'apt-get')} install -y ${package_}\napt-get install -y ${package_}\n`,
      );
      assert.equal(existsSync(package_), false, 'the installed package is not kept');
      assert.deepEqual(readFileSync(installed), readFileSync(join(build(), 'korvane-desktop-next')));

      // The new start holds the window: a further start hands over to it.
      await waitFor(() => existsSync(home.env.KORVANE_SI_SOCKET), 20000);
      const second = spawnSync(installed, [], { env: { ...process.env, ...home.env }, timeout: 20000 });
      assert.equal(second.status, 0);
      assert.deepEqual(running(installed), relaunched);
      for (const p of relaunched) process.kill(p, 'SIGTERM');
      await waitFor(() => running(installed).length === 0, 20000);

      // Opened again: the new version, and nothing newer to offer.
      const again = await open(installed, home, { KORVANE_E2E_SYSTEM_ROOT: root });
      try {
        assert.deepEqual((await invoke(again, 'app_version')).value, NEXT);
        const check = await invoke(again, 'check_app_update');
        assert.equal(check.ok, true, check.error);
        assert.equal(check.value.available, false);
        await waitElement(again, '.login-panel');
        assert.equal(await execute(again, `return document.querySelector('.update-dialog') === null;`), true);
      } finally {
        await close(again);
      }
    } finally {
      for (const p of running(installed)) process.kill(p, 'SIGTERM');
      await stopSite(site);
    }
  });

  it('saves the checked package of a forced release where this copy cannot be replaced', async () => {
    const home = privateHome('update-save');
    const site = await startSite(['--force', '--size', '1200000']);
    try {
      // The build's own program: no installed package put it there.
      const s = await open(appBinary(), home);
      try {
        await waitElement(s, '.update-dialog');
        await waitText(s, '.update-dialog h2', '必须更新');
        await waitText(s, '.update-dialog .meta', `请更新到 ${NEXT.name} 后继续使用`);
        assert.deepEqual(await buttons(s), ['保存安装包']);
        const notes = await execute(
          s,
          `return [...document.querySelectorAll('.update-dialog .meta')].map((p) => p.textContent);`,
        );
        assert.deepEqual(notes, [
          `请更新到 ${NEXT.name} 后继续使用`,
          '这台电脑不能在程序里直接安装新版本，请先保存安装包，再用系统的软件安装器安装。',
        ]);
        await saveScreenshot(s, 'update-save-instead');
        await checkA11y(s, 'update dialog, saves instead');
        await clickButton(s, '保存安装包', '.update-dialog');
        await waitText(s, '.update-dialog .meta', `安装包已保存到下载文件夹：${PACKAGE}`, 30000);
        assert.deepEqual(await buttons(s), []);
        await saveScreenshot(s, 'update-saved');
        await checkA11y(s, 'update dialog, package saved');
        const saved = join(home.home, 'Downloads', PACKAGE);
        assert.equal(readFileSync(saved).length, 1200000);
        assert.equal(readFileSync(saved).subarray(0, 8).toString('latin1'), '!<arch>\n');
        assert.deepEqual(readdirSync(join(home.configDir, 'updates')), []);
      } finally {
        await close(s);
      }
    } finally {
      await stopSite(site);
    }
  });
});
