// The window's keyboard shortcuts: which key does what, and when one may
// fire. The shell's one keydown handler reads a key through `shortcutOf`
// and the page through `shortcutBlock`; the actions themselves are the
// shell's.

export type Shortcut =
  | { kind: 'search' }
  | { kind: 'newOrder' }
  | { kind: 'reload' }
  | { kind: 'lock' }
  | { kind: 'module'; index: number }
  | { kind: 'help' };

/** What of a key press the shortcuts read. */
export interface ShortcutKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing: boolean;
}

/** The shortcuts as the "快捷键" sheet lists them, in its order. */
export const SHORTCUT_LIST: readonly { keys: string; does: string }[] = [
  { keys: 'Ctrl+K', does: '查找电话、单号或姓名' },
  { keys: 'Ctrl+N', does: '录入订单' },
  { keys: 'F5', does: '刷新当前列表' },
  { keys: 'Ctrl+L', does: '锁屏' },
  { keys: 'Ctrl+1 … 5', does: '货主线索、订单、工作台、消息、我的' },
  { keys: 'F1', does: '快捷键' },
  { keys: 'Esc', does: '关闭对话框' },
];

const LETTERS: ReadonlyMap<string, Shortcut> = new Map([
  ['k', { kind: 'search' }],
  ['n', { kind: 'newOrder' }],
  ['l', { kind: 'lock' }],
]);

// The key's letter or digit as printed, else as placed on the keyboard (an
// input method or another layout may report another character).
function keyChar(e: ShortcutKey): string {
  if (e.key.length === 1) return e.key.toLowerCase();
  const placed = /^(?:Key([A-Z])|Digit(\d))$/.exec(e.code);
  return placed ? (placed[1] ?? placed[2]!).toLowerCase() : '';
}

/**
 * The shortcut a key press asks for, if any. F1 and F5 are plain keys and
 * never fire while the user types in a field (`typing`); the Ctrl keys do,
 * since fields use none of K, N, L and the digits. Ctrl (or the Command key)
 * alone: with Shift or Alt the key is another one.
 */
export function shortcutOf(e: ShortcutKey, typing: boolean): Shortcut | undefined {
  if (e.isComposing) return undefined;
  if (!e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey) {
    if (typing) return undefined;
    if (e.key === 'F1') return { kind: 'help' };
    if (e.key === 'F5') return { kind: 'reload' };
    return undefined;
  }
  if (e.ctrlKey === e.metaKey || e.altKey || e.shiftKey) return undefined;
  const c = keyChar(e);
  const letter = LETTERS.get(c);
  if (letter) return letter;
  if (/^[1-5]$/.test(c)) return { kind: 'module', index: Number(c) - 1 };
  return undefined;
}

/**
 * What the page holds up now: `all` while the lock screen, the update
 * dialog or the reclaim-due dialog is up (no shortcut fires); `dialog` while
 * another dialog is open (only the lock fires: the rest would go past the
 * dialog, or drop what it holds by leaving the view); `none` otherwise.
 */
export function shortcutBlock(doc: Document): 'all' | 'dialog' | 'none' {
  if (doc.querySelector('.lock-back, .update-back')) return 'all';
  const dialogs = [...doc.querySelectorAll('[aria-modal="true"]')].filter((d) => !d.closest('[inert]'));
  return dialogs.length > 0 ? 'dialog' : 'none';
}

/** Whether a key press lands in a field the user types in. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  // Boxes and buttons take no text.
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(target.type);
}
