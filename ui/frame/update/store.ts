// The update store: one per page, held outside any view. The update dialog
// and the account page's version line read it; every change replaces the
// whole record and notifies every subscribed view.

import { useSyncExternalStore } from 'react';
import { invoke, listenHostEvent } from '../bridge';
import { asObject, asOptionalNumber, asText } from '../helpers';

export interface UpdateState {
  checking: boolean;
  localCode: number | null;
  localName: string;
  remoteCode: number | null;
  remoteName: string | null;
  visible: boolean;
  force: boolean;
  hint: string | null;
  hintIsError: boolean;
  downloading: boolean;
  progress: number;
  applying: boolean;
  error: string | null;
  /** "立即更新" can replace the running copy (the host says otherwise only on Linux). */
  canInstall: boolean;
  /** The package can be saved for the user to install instead (Linux). */
  canSave: boolean;
  /** The name the package was saved under in the downloads folder. */
  saved: string | null;
}

export const INITIAL_UPDATE_STATE: UpdateState = Object.freeze({
  checking: false,
  localCode: null,
  localName: '',
  remoteCode: null,
  remoteName: null,
  visible: false,
  force: false,
  hint: null,
  hintIsError: false,
  downloading: false,
  progress: 0,
  applying: false,
  error: null,
  canInstall: true,
  canSave: false,
  saved: null,
});

export const CHECK_FAILED_TEXT = '暂时无法检查更新';
export const INSTALL_FAILED_TEXT = '下载失败，请稍后重试';
export const UP_TO_DATE_TEXT = '已是最新版本';
export const SAVE_INSTEAD_TEXT =
  '这台电脑不能在程序里直接安装新版本，请先保存安装包，再用系统的软件安装器安装。';
export const INSTALL_SAVED_TEXT = '请用系统的软件安装器打开它完成安装，然后重新打开程序。';

/** A failure as a non-blank text, else the fallback. */
function failureText(e: unknown, fallback: string): string {
  return typeof e === 'string' && e.trim() !== '' ? e : fallback;
}

function optionalName(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function optionalCode(value: unknown): number | null {
  return asOptionalNumber(value) ?? null;
}

export interface UpdateStore {
  getState(): UpdateState;
  subscribe(listener: () => void): () => void;
  /** Asks the host for the build's version once. */
  loadLocalVersion(): Promise<void>;
  /** Manual (asked for by the user) or automatic (the start-up check). */
  check(manual: boolean): Promise<void>;
  dismiss(): void;
  install(): Promise<void>;
  /** Downloads the checked package into the downloads folder instead of installing it. */
  save(): Promise<void>;
}

export function createUpdateStore(): UpdateStore {
  let state: UpdateState = INITIAL_UPDATE_STATE;
  const listeners = new Set<() => void>();

  const set = (patch: Partial<UpdateState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  return {
    getState: () => state,

    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    async loadLocalVersion() {
      if (state.localCode !== null) return;
      try {
        const answer = asObject(await invoke('app_version', {}));
        const code = optionalCode(answer?.code);
        if (code === null) return;
        set({ localCode: code, localName: asText(answer?.name) });
      } catch {
        // The version line keeps its plain text.
      }
    },

    async check(manual) {
      if (state.checking || state.downloading || state.applying) return;
      set({
        checking: true,
        error: null,
        hintIsError: false,
        ...(manual ? { hint: null } : {}),
      });
      let answer: Record<string, unknown> | undefined;
      try {
        answer = asObject(await invoke('check_app_update', {})) ?? {};
      } catch (e) {
        set({
          checking: false,
          visible: false,
          force: false,
          ...(manual ? { hint: failureText(e, CHECK_FAILED_TEXT), hintIsError: true } : {}),
        });
        return;
      }
      const versions = {
        localCode: optionalCode(answer.localCode),
        localName: asText(answer.localName),
        remoteCode: optionalCode(answer.remoteCode),
        remoteName: optionalName(answer.remoteName),
        // A host that says nothing of them installs in place (macOS).
        canInstall: answer.canInstall !== false,
        canSave: answer.canSave === true,
      };
      if (answer.available === true) {
        set({
          checking: false,
          ...versions,
          visible: true,
          force: answer.force === true,
          hint: null,
          hintIsError: false,
          error: null,
          saved: null,
        });
      } else {
        set({
          checking: false,
          ...versions,
          visible: false,
          force: false,
          hint: manual ? UP_TO_DATE_TEXT : null,
          hintIsError: false,
        });
      }
    },

    dismiss() {
      if (state.downloading || state.applying || state.force) return;
      set({ visible: false, error: null });
    },

    async install() {
      if (state.downloading || state.applying) return;
      set({ downloading: true, applying: false, progress: 0, error: null, visible: true });
      const stop = listenHostEvent('update-progress', (payload) => {
        const n = Number(payload);
        if (Number.isFinite(n)) set({ progress: Math.min(100, Math.max(0, n)) });
      });
      try {
        await invoke('install_app_update', {});
        set({ downloading: false, applying: true, progress: 100, error: null, visible: true });
      } catch (e) {
        set({
          downloading: false,
          applying: false,
          visible: true,
          error: failureText(e, INSTALL_FAILED_TEXT),
        });
      } finally {
        stop();
      }
    },

    async save() {
      if (state.downloading || state.applying) return;
      set({ downloading: true, progress: 0, error: null, saved: null, visible: true });
      const stop = listenHostEvent('update-progress', (payload) => {
        const n = Number(payload);
        if (Number.isFinite(n)) set({ progress: Math.min(100, Math.max(0, n)) });
      });
      try {
        const name = await invoke('save_app_update', {});
        set({ downloading: false, progress: 100, saved: asText(name) });
      } catch (e) {
        set({ downloading: false, error: failureText(e, INSTALL_FAILED_TEXT) });
      } finally {
        stop();
      }
    },
  };
}

/** The page's one update store. */
export const updateStore: UpdateStore = createUpdateStore();

/** The store's current record, redrawn on every change. */
export function useUpdateState(store: UpdateStore = updateStore): UpdateState {
  return useSyncExternalStore(store.subscribe, store.getState);
}

/** The text under the dialog's title. */
export function dialogMessage(s: UpdateState): string {
  if (s.applying) return '正在安装，程序将重新打开';
  if (s.downloading) return s.progress > 0 ? `正在下载 ${s.progress}%` : '正在下载';
  if (s.saved !== null) {
    return s.saved ? `安装包已保存到下载文件夹：${s.saved}` : '安装包已保存到下载文件夹';
  }
  if (s.error) return s.error;
  if (s.force) return s.remoteName ? `请更新到 ${s.remoteName} 后继续使用` : '请更新后继续使用';
  return s.remoteName ? `新版本 ${s.remoteName}` : '有新版本可以安装。';
}

/** The dialog's second line, where this computer saves the package instead of installing it. */
export function dialogNotice(s: UpdateState): string | null {
  if (s.saved !== null) return INSTALL_SAVED_TEXT;
  if (!s.canInstall && s.canSave && !s.downloading && !s.applying) return SAVE_INSTEAD_TEXT;
  return null;
}

export type UpdateAction = 'dismiss' | 'save' | 'install';

export interface ActionButton {
  action: UpdateAction;
  label: string;
  primary: boolean;
}

/**
 * The dialog's buttons while nothing runs. A forced release always keeps one
 * that can still succeed: where the running copy cannot be replaced, or an
 * install has failed (a refused prompt), saving the package is offered.
 */
export function dialogActions(s: UpdateState): ActionButton[] {
  if (s.downloading || s.applying) return [];
  const buttons: ActionButton[] = [];
  if (s.saved !== null) {
    if (!s.force) buttons.push({ action: 'dismiss', label: '知道了', primary: false });
    return buttons;
  }
  if (!s.force) buttons.push({ action: 'dismiss', label: s.error ? '取消' : '稍后', primary: false });
  const installs = s.canInstall || !s.canSave;
  if (installs) {
    if (s.canSave && s.error) buttons.push({ action: 'save', label: '保存安装包', primary: false });
    buttons.push({ action: 'install', label: s.error ? '重试' : '立即更新', primary: true });
  } else {
    buttons.push({ action: 'save', label: s.error ? '重试' : '保存安装包', primary: true });
  }
  return buttons;
}

export interface VersionLine {
  text: string;
  /** Shown in the "bad" colour. */
  bad: boolean;
}

/** The version line of the account page. */
export function versionLine(s: UpdateState): VersionLine {
  if (s.checking) return { text: '正在检查…', bad: false };
  if (s.hint !== null) return { text: s.hint, bad: s.hintIsError };
  if (s.localCode !== null && s.remoteCode !== null && s.remoteCode > s.localCode) {
    return { text: s.remoteName ? `有新版本 ${s.remoteName}` : '有新版本', bad: false };
  }
  if (s.localName !== '') return { text: `当前 ${s.localName}`, bad: false };
  return { text: '当前版本', bad: false };
}
