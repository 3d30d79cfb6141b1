import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deferred, installFakeHost, removeFakeHost } from '../testHost';
import {
  createUpdateStore,
  dialogActions,
  dialogMessage,
  dialogNotice,
  INITIAL_UPDATE_STATE,
  SAVE_INSTEAD_TEXT,
  versionLine,
  type UpdateState,
  type UpdateStore,
} from './store';
import { resetAutoCheckForTests, UpdateLayer } from './UpdateLayer';

const OFFER = {
  localCode: 10,
  localName: '0.1.9',
  remoteCode: 11,
  remoteName: '0.2.0',
  available: true,
  force: false,
};
const FORCED = { ...OFFER, force: true };
const LATEST = { ...OFFER, remoteCode: 10, remoteName: '0.1.9', available: false };
// Linux answers say whether this copy can be replaced and whether the package can be saved instead.
const LINUX_IN_PLACE = { ...OFFER, canInstall: true, canSave: true };
const LINUX_SAVE = { ...OFFER, canInstall: false, canSave: true };
const PACKAGE = 'korvane-desktop-linux-amd64.deb';

function hostEvent(name: string, payload: unknown) {
  const w = window as unknown as { __krHostEvent: (n: unknown, p: unknown) => void };
  w.__krHostEvent(name, payload);
}

/** A store that has already offered the given check answer. */
async function offered(answer: object): Promise<UpdateStore> {
  const store = createUpdateStore();
  installFakeHost({ check_app_update: () => answer });
  await store.check(true);
  return store;
}

beforeEach(() => resetAutoCheckForTests());
afterEach(() => {
  cleanup();
  removeFakeHost();
});

describe('update store', () => {
  it('follows progress events, clamped, until the install ends', async () => {
    const store = await offered(OFFER);
    const install = deferred();
    installFakeHost({ install_app_update: () => install.promise });
    const messages: string[] = [];
    const running = store.install();
    messages.push(dialogMessage(store.getState()));
    for (const p of [0, 37, 37, 120]) {
      hostEvent('update-progress', p);
      messages.push(dialogMessage(store.getState()));
    }
    expect(messages).toEqual(['正在下载', '正在下载', '正在下载 37%', '正在下载 37%', '正在下载 100%']);
    hostEvent('update-progress', 'not a number');
    expect(store.getState().progress).toBe(100);
    install.resolve(null);
    await running;
    expect(store.getState()).toMatchObject({ downloading: false, applying: true, progress: 100 });
    expect(dialogMessage(store.getState())).toBe('正在安装，程序将重新打开');
  });

  it('shows the install failure and stops listening for progress', async () => {
    const store = await offered(OFFER);
    const cases: [unknown, string][] = [
      ['安装包无效，已取消', '安装包无效，已取消'],
      ['   ', '下载失败，请稍后重试'],
      [new Error(''), '下载失败，请稍后重试'],
    ];
    for (const [thrown, shown] of cases) {
      installFakeHost({
        install_app_update: () => {
          throw thrown;
        },
      });
      await store.install();
      expect(store.getState()).toMatchObject({ downloading: false, applying: false, visible: true });
      expect(store.getState().error).toBe(shown);
      hostEvent('update-progress', 55);
      expect(store.getState().progress).toBe(0);
    }
  });

  it('ignores a check while a download runs, and a second install', async () => {
    const store = await offered(OFFER);
    const install = deferred();
    const host = installFakeHost({
      install_app_update: () => install.promise,
      check_app_update: () => LATEST,
    });
    const running = store.install();
    await store.check(true);
    await store.install();
    expect(host.calls.map((c) => c.cmd)).toEqual(['install_app_update']);
    install.reject('正在下载');
    await running;
    expect(store.getState().error).toBe('正在下载');
  });

  it('sets the hint by the kind of check', async () => {
    const cases: {
      label: string;
      manual: boolean;
      reply: () => unknown;
      hint: string | null;
      bad: boolean;
    }[] = [
      { label: 'manual, nothing newer', manual: true, reply: () => LATEST, hint: '已是最新版本', bad: false },
      { label: 'automatic, nothing newer', manual: false, reply: () => LATEST, hint: null, bad: false },
      {
        label: 'manual failure with a text',
        manual: true,
        reply: () => {
          throw '暂时无法检查更新';
        },
        hint: '暂时无法检查更新',
        bad: true,
      },
      {
        label: 'manual failure without a text',
        manual: true,
        reply: () => {
          throw { code: 1 };
        },
        hint: '暂时无法检查更新',
        bad: true,
      },
      {
        label: 'automatic failure is silent',
        manual: false,
        reply: () => {
          throw '暂时无法检查更新';
        },
        hint: null,
        bad: false,
      },
    ];
    for (const c of cases) {
      const store = createUpdateStore();
      installFakeHost({ check_app_update: c.reply });
      await store.check(c.manual);
      expect(store.getState().hint, c.label).toBe(c.hint);
      expect(store.getState().hintIsError, c.label).toBe(c.bad);
      expect(store.getState().visible, c.label).toBe(false);
      expect(store.getState().checking, c.label).toBe(false);
    }
  });

  it('hides an earlier offer when a later check finds nothing newer', async () => {
    const store = await offered(FORCED);
    expect(store.getState()).toMatchObject({ visible: true, force: true });
    installFakeHost({ check_app_update: () => LATEST });
    await store.check(false);
    expect(store.getState()).toMatchObject({ visible: false, force: false, remoteCode: 10 });
  });

  it('an automatic failure leaves the version line on the local version', async () => {
    const store = createUpdateStore();
    const host = installFakeHost({
      app_version: () => ({ code: 10, name: '0.1.9' }),
      check_app_update: () => {
        throw '暂时无法检查更新';
      },
    });
    await store.check(false);
    await store.loadLocalVersion();
    await store.loadLocalVersion();
    expect(versionLine(store.getState())).toEqual({ text: '当前 0.1.9', bad: false });
    expect(host.calls.filter((c) => c.cmd === 'app_version')).toHaveLength(1);
  });
});

describe('dialog message and version line', () => {
  const s = (patch: Partial<UpdateState>): UpdateState => ({ ...INITIAL_UPDATE_STATE, ...patch });

  it.each<[string, Partial<UpdateState>, string]>([
    ['applying wins', { applying: true, downloading: true, error: 'x' }, '正在安装，程序将重新打开'],
    ['download started', { downloading: true, progress: 0, error: 'x' }, '正在下载'],
    ['download under way', { downloading: true, progress: 42 }, '正在下载 42%'],
    ['error', { error: '无法启动更新', force: true }, '无法启动更新'],
    ['forced with a name', { force: true, remoteName: '0.2.0' }, '请更新到 0.2.0 后继续使用'],
    ['forced without a name', { force: true, remoteName: '' }, '请更新后继续使用'],
    ['offer with a name', { remoteName: '0.2.0' }, '新版本 0.2.0'],
    ['offer without a name', { remoteName: null }, '有新版本可以安装。'],
  ])('message: %s', (_label, patch, text) => {
    expect(dialogMessage(s(patch))).toBe(text);
  });

  it.each<[string, Partial<UpdateState>, string, boolean]>([
    ['checking', { checking: true, hint: '已是最新版本' }, '正在检查…', false],
    ['error hint', { hint: '暂时无法检查更新', hintIsError: true }, '暂时无法检查更新', true],
    ['plain hint', { hint: '已是最新版本', localName: '0.1.9' }, '已是最新版本', false],
    ['newer with a name', { localCode: 10, remoteCode: 11, remoteName: '0.2.0' }, '有新版本 0.2.0', false],
    ['newer without a name', { localCode: 10, remoteCode: 11, remoteName: '' }, '有新版本', false],
    ['same code', { localCode: 10, remoteCode: 10, localName: '0.1.9' }, '当前 0.1.9', false],
    ['local code unknown', { remoteCode: 11, remoteName: '0.2.0', localName: '' }, '当前版本', false],
    ['nothing known', {}, '当前版本', false],
  ])('version line: %s', (_label, patch, text, bad) => {
    expect(versionLine(s(patch))).toEqual({ text, bad });
  });
});

describe('update dialog', () => {
  async function renderOffered(answer: object) {
    const store = await offered(answer);
    render(<UpdateLayer store={store} />);
    return store;
  }

  it('runs one automatic check per start and shows an offer', async () => {
    const host = installFakeHost({ check_app_update: () => OFFER });
    const store = createUpdateStore();
    const first = render(<UpdateLayer store={store} />);
    await screen.findByRole('dialog', { name: '发现新版本' });
    first.unmount();
    render(<UpdateLayer store={store} />);
    expect(host.calls.filter((c) => c.cmd === 'check_app_update')).toHaveLength(1);
    expect(screen.getByText('新版本 0.2.0').className).toBe('meta');
    expect(document.querySelector('.modal-back.update-back .modal.update-dialog')).toBeTruthy();
  });

  it('an offer is put aside by 稍后, Escape or a press on the layer, not inside', async () => {
    const dismissals: [string, () => void][] = [
      ['稍后', () => fireEvent.click(screen.getByRole('button', { name: '稍后' }))],
      ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
      ['layer', () => fireEvent.click(document.querySelector('.update-back')!)],
    ];
    for (const [label, dismiss] of dismissals) {
      const store = await renderOffered(OFFER);
      fireEvent.click(screen.getByText('新版本 0.2.0'));
      expect(screen.queryByRole('dialog'), label).toBeTruthy();
      act(dismiss);
      expect(screen.queryByRole('dialog'), label).toBeNull();
      expect(store.getState().visible).toBe(false);
      cleanup();
    }
  });

  it('takes the focus from the page and gives it back when put aside', async () => {
    // The start-up check finds no host and stays silent; the next one offers.
    const store = createUpdateStore();
    render(
      <>
        <input aria-label="账号" />
        <UpdateLayer store={store} />
      </>,
    );
    await act(async () => {});
    const field = screen.getByRole('textbox', { name: '账号' });
    field.focus();
    installFakeHost({ check_app_update: () => OFFER });
    await act(() => store.check(true));
    expect(document.activeElement?.textContent).toBe('稍后');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(field);
  });

  it('a forced release cannot be put aside and retries only', async () => {
    const store = await renderOffered(FORCED);
    expect(screen.getByRole('dialog', { name: '必须更新' })).toBeTruthy();
    expect(screen.getByText('请更新到 0.2.0 后继续使用')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '稍后' })).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(document.querySelector('.update-back')!);
    expect(screen.getByRole('dialog')).toBeTruthy();

    installFakeHost({
      install_app_update: () => {
        throw '没有权限覆盖当前程序，请把程序放到可写的文件夹后再更新';
      },
    });
    await act(() => store.install());
    expect(screen.getByText('没有权限覆盖当前程序，请把程序放到可写的文件夹后再更新')).toBeTruthy();
    const buttons = screen.getAllByRole('button').map((b) => b.textContent);
    expect(buttons).toEqual(['重试']);
    const retry = screen.getByRole('button', { name: '重试' });
    expect(retry.className).toBe('btn primary block');
    // Nothing else to reach: Tab stays on it.
    retry.focus();
    fireEvent.keyDown(retry, { key: 'Tab' });
    expect(document.activeElement).toBe(retry);
  });

  it('installs with a progress bar; a failure offers 取消 and 重试', async () => {
    const store = await renderOffered(OFFER);
    const install = deferred();
    installFakeHost({ install_app_update: () => install.promise });
    fireEvent.click(screen.getByRole('button', { name: '立即更新' }));
    act(() => hostEvent('update-progress', 37));
    expect(screen.getByText('正在下载 37%')).toBeTruthy();
    const bar = screen.getByRole('progressbar');
    expect(bar.className).toBe('update-bar');
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('37%');
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    // Nothing puts the dialog aside while the download runs.
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(document.querySelector('.update-back')!);
    expect(screen.getByRole('dialog')).toBeTruthy();

    await act(async () => {
      install.reject('安装包无效，已取消');
      await Promise.resolve();
    });
    expect(screen.getByText('安装包无效，已取消')).toBeTruthy();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['取消', '重试']);
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.getState().error).toBeNull();
  });

  it('tells that the application restarts once the install succeeds', async () => {
    await renderOffered(OFFER);
    installFakeHost({ install_app_update: () => null });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '立即更新' }));
    });
    expect(screen.getByText('正在安装，程序将重新打开')).toBeTruthy();
    expect(screen.queryAllByRole('button')).toHaveLength(0);
  });
});

describe('saving the package instead of installing it', () => {
  const s = (patch: Partial<UpdateState>): UpdateState => ({
    ...INITIAL_UPDATE_STATE,
    visible: true,
    remoteName: '0.2.0',
    ...patch,
  });
  const linux = { canInstall: true, canSave: true };
  const cannot = { canInstall: false, canSave: true };

  // Every row: the buttons while nothing runs; a forced release never keeps
  // only one that cannot succeed.
  it.each<[string, Partial<UpdateState>, string[]]>([
    ['macOS offer', {}, ['稍后', '立即更新']],
    ['macOS forced, failed', { force: true, error: '无法启动更新' }, ['重试']],
    ['Linux offer', linux, ['稍后', '立即更新']],
    ['Linux install refused', { ...linux, error: '没有权限覆盖当前程序' }, ['取消', '保存安装包', '重试']],
    ['Linux forced, refused', { ...linux, force: true, error: '没有权限覆盖当前程序' }, ['保存安装包', '重试']],
    ['cannot install in place', cannot, ['稍后', '保存安装包']],
    ['cannot install, forced', { ...cannot, force: true }, ['保存安装包']],
    ['save failed', { ...cannot, error: '安装包无效，已取消' }, ['取消', '重试']],
    ['saved', { ...cannot, saved: PACKAGE }, ['知道了']],
    ['saved, forced', { ...cannot, force: true, saved: PACKAGE }, []],
    ['saving', { ...cannot, downloading: true }, []],
  ])('buttons: %s', (_label, patch, labels) => {
    expect(dialogActions(s(patch)).map((b) => b.label)).toEqual(labels);
  });

  it.each<[string, Partial<UpdateState>, string, string | null]>([
    ['macOS offer', {}, '新版本 0.2.0', null],
    ['Linux in place', linux, '新版本 0.2.0', null],
    [
      'cannot install, forced',
      { ...cannot, force: true },
      '请更新到 0.2.0 后继续使用',
      '这台电脑不能在程序里直接安装新版本，请先保存安装包，再用系统的软件安装器安装。',
    ],
    ['saving', { ...cannot, downloading: true, progress: 40 }, '正在下载 40%', null],
    [
      'saved',
      { ...cannot, saved: PACKAGE, error: null },
      `安装包已保存到下载文件夹：${PACKAGE}`,
      '请用系统的软件安装器打开它完成安装，然后重新打开程序。',
    ],
    [
      'saved without a name',
      { ...cannot, saved: '' },
      '安装包已保存到下载文件夹',
      '请用系统的软件安装器打开它完成安装，然后重新打开程序。',
    ],
  ])('message and notice: %s', (_label, patch, message, notice) => {
    expect(dialogMessage(s(patch))).toBe(message);
    expect(dialogNotice(s(patch))).toBe(notice);
  });

  it('reads what the host can do from the check, a host that says nothing installs in place', async () => {
    const cases: [object, boolean, boolean][] = [
      [OFFER, true, false],
      [LINUX_IN_PLACE, true, true],
      [LINUX_SAVE, false, true],
      [{ ...OFFER, canInstall: 'no', canSave: 'yes' }, true, false],
    ];
    for (const [answer, canInstall, canSave] of cases) {
      const store = await offered(answer);
      expect(store.getState()).toMatchObject({ canInstall, canSave });
    }
  });

  it('a forced release this copy cannot install is saved, and the dialog says how to go on', async () => {
    const store = await offered({ ...LINUX_SAVE, force: true });
    render(<UpdateLayer store={store} />);
    expect(screen.getByText(SAVE_INSTEAD_TEXT)).toBeTruthy();
    const save = screen.getByRole('button', { name: '保存安装包' });
    expect(save.className).toBe('btn primary block');

    const saving = deferred();
    const host = installFakeHost({ save_app_update: () => saving.promise });
    fireEvent.click(save);
    act(() => hostEvent('update-progress', 55));
    expect(screen.getByText('正在下载 55%')).toBeTruthy();
    expect(screen.getByRole('progressbar')).toBeTruthy();
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    await act(async () => {
      saving.resolve(PACKAGE);
      await Promise.resolve();
    });
    expect(screen.getByText(`安装包已保存到下载文件夹：${PACKAGE}`)).toBeTruthy();
    expect(screen.getByText('请用系统的软件安装器打开它完成安装，然后重新打开程序。')).toBeTruthy();
    expect(screen.queryAllByRole('button')).toHaveLength(0);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(document.querySelector('.update-back')!);
    expect(screen.getByRole('dialog', { name: '必须更新' })).toBeTruthy();
    // (Besides the start-up check, which found no answer here.)
    expect(host.calls.map((c) => c.cmd).filter((c) => c !== 'check_app_update')).toEqual(['save_app_update']);
    // Progress after the save is no longer followed.
    hostEvent('update-progress', 10);
    expect(store.getState().progress).toBe(100);
  });

  it('a refused install offers saving beside 重试; a failed save shows its text', async () => {
    const store = await offered(LINUX_IN_PLACE);
    render(<UpdateLayer store={store} />);
    installFakeHost({
      install_app_update: () => {
        throw '没有权限覆盖当前程序';
      },
      save_app_update: () => {
        throw '安装包无效，已取消';
      },
    });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '立即更新' }));
    });
    expect(screen.getByText('没有权限覆盖当前程序')).toBeTruthy();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['取消', '保存安装包', '重试']);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '保存安装包' }));
    });
    expect(screen.getByText('安装包无效，已取消')).toBeTruthy();
    expect(store.getState()).toMatchObject({ downloading: false, saved: null });

    // A later check that offers again starts from a clean slate.
    installFakeHost({ save_app_update: () => PACKAGE });
    await act(() => store.save());
    expect(store.getState().saved).toBe(PACKAGE);
    installFakeHost({ check_app_update: () => LINUX_IN_PLACE });
    await act(() => store.check(true));
    expect(store.getState().saved).toBeNull();
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['稍后', '立即更新']);
  });
});
