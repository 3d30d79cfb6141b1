import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MANUAL_LOCK_EVENT } from '../../frame/api';
import type { LeadsViewProps, OrdersViewProps } from '../../frame/moduleViews';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost } from '../../frame/testHost';
import { useViewCommands } from '../../frame/viewCommands';
import type { QuickSearchProps } from '../search/QuickSearch';
import { isTypingTarget, shortcutOf, type Shortcut, type ShortcutKey } from './shortcuts';
import type { WorkbenchViewProps } from './views';

const ran = vi.hoisted(() => [] as string[]);

// Stand-in views: each offers the commands its real one offers and shows what it was given.
vi.mock('./views', () => ({
  LeadsView: ({ start }: LeadsViewProps) => {
    useViewCommands({ reload: () => ran.push('leads reload') });
    return <p>leads {JSON.stringify(start)}</p>;
  },
  OrdersView: ({ focus }: OrdersViewProps) => {
    useViewCommands({ reload: () => ran.push('orders reload'), create: () => ran.push('orders create') });
    return <p>orders {JSON.stringify(focus)}</p>;
  },
  WorkbenchView: ({ contactFocus }: WorkbenchViewProps) => <p>workbench {String(contactFocus)}</p>,
  MessagesView: () => <p>messages</p>,
  AccountView: () => <input aria-label="account field" />,
  NoticesPopup: () => null,
  ReclaimDueDialog: () => null,
  DuePopup: () => null,
}));

// The dialog has its own tests; here only what the shell does with its rows.
vi.mock('../search/QuickSearch', () => ({
  QuickSearch: ({ onOpen, onClose }: QuickSearchProps) => (
    <div role="dialog" aria-modal="true" aria-label="查找">
      <input aria-label="电话、单号或姓名" />
      <button onClick={() => onOpen({ kind: 'order', orderId: 31, tab: 'done' })}>found order</button>
      <button
        onClick={() => onOpen({ kind: 'lead', start: { channel: 'b', scope: 'open', leadId: 41, phone: '1380013' } })}
      >
        found lead
      </button>
      <button onClick={() => onOpen({ kind: 'contact', contactId: 51 })}>found contact</button>
      <button onClick={onClose}>close search</button>
    </div>
  ),
}));

const { Shell } = await import('./Shell');

const SESSION = sessionFromAnswer({ token: 't', employee: { id: 1, username: 'u' } });

const key = (over: Partial<ShortcutKey>): ShortcutKey => ({
  key: '',
  code: '',
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  isComposing: false,
  ...over,
});

describe('which key is which shortcut', () => {
  it.each<[string, Partial<ShortcutKey>, boolean, Shortcut | undefined]>([
    ['Ctrl+K', { key: 'k', code: 'KeyK', ctrlKey: true }, false, { kind: 'search' }],
    ['Ctrl+K in a field', { key: 'k', code: 'KeyK', ctrlKey: true }, true, { kind: 'search' }],
    ['Ctrl+K with Caps Lock', { key: 'K', code: 'KeyK', ctrlKey: true }, false, { kind: 'search' }],
    ['Command+K', { key: 'k', code: 'KeyK', metaKey: true }, false, { kind: 'search' }],
    ['Ctrl+K through an input method', { key: 'Process', code: 'KeyK', ctrlKey: true }, false, { kind: 'search' }],
    ['Ctrl+N in a field', { key: 'n', code: 'KeyN', ctrlKey: true }, true, { kind: 'newOrder' }],
    ['Ctrl+L', { key: 'l', code: 'KeyL', ctrlKey: true }, false, { kind: 'lock' }],
    ['Ctrl+1', { key: '1', code: 'Digit1', ctrlKey: true }, false, { kind: 'module', index: 0 }],
    ['Ctrl+5 in a field', { key: '5', code: 'Digit5', ctrlKey: true }, true, { kind: 'module', index: 4 }],
    ['Ctrl+6', { key: '6', code: 'Digit6', ctrlKey: true }, false, undefined],
    ['F1', { key: 'F1', code: 'F1' }, false, { kind: 'help' }],
    ['F5', { key: 'F5', code: 'F5' }, false, { kind: 'reload' }],
    ['F5 while typing', { key: 'F5', code: 'F5' }, true, undefined],
    ['F1 while typing', { key: 'F1', code: 'F1' }, true, undefined],
    ['Ctrl+F5', { key: 'F5', code: 'F5', ctrlKey: true }, false, undefined],
    ['a plain k', { key: 'k', code: 'KeyK' }, false, undefined],
    ['Ctrl+Shift+K', { key: 'K', code: 'KeyK', ctrlKey: true, shiftKey: true }, false, undefined],
    ['Ctrl+Alt+1', { key: '1', code: 'Digit1', ctrlKey: true, altKey: true }, false, undefined],
    ['Ctrl+Command+K', { key: 'k', code: 'KeyK', ctrlKey: true, metaKey: true }, false, undefined],
    ['Ctrl+K while composing', { key: 'k', code: 'KeyK', ctrlKey: true, isComposing: true }, false, undefined],
    // The field's own: select all, copy, paste, cut, undo.
    ...['a', 'c', 'v', 'x', 'z'].map(
      (c): [string, Partial<ShortcutKey>, boolean, undefined] => [
        `Ctrl+${c.toUpperCase()} in a field`,
        { key: c, code: `Key${c.toUpperCase()}`, ctrlKey: true },
        true,
        undefined,
      ],
    ),
  ])('%s', (_name, over, typing, shortcut) => {
    expect(shortcutOf(key(over), typing)).toEqual(shortcut);
  });

  it.each<[string, () => HTMLElement, boolean]>([
    ['a text field', () => document.createElement('input'), true],
    ['a PIN field', () => Object.assign(document.createElement('input'), { type: 'password' }), true],
    ['a check box', () => Object.assign(document.createElement('input'), { type: 'checkbox' }), false],
    ['a text area', () => document.createElement('textarea'), true],
    ['a button', () => document.createElement('button'), false],
  ])('%s takes typing: %s', (_name, make, typing) => {
    expect(isTypingTarget(make())).toBe(typing);
  });
});

describe('shortcuts in the shell', () => {
  beforeEach(() => {
    localStorage.clear();
    writeSession(SESSION);
    ran.length = 0;
    installFakeHost({ 'api_call GET /me/badges': () => ({}) });
    render(<Shell session={SESSION} onSessionChange={() => {}} onLogout={() => {}} />);
  });

  afterEach(() => {
    removeFakeHost();
    document.querySelectorAll('.test-layer').forEach((el) => el.remove());
  });

  const ctrl = (k: string, target: Element = document.body) =>
    fireEvent.keyDown(target, { key: k, code: /\d/.test(k) ? `Digit${k}` : `Key${k.toUpperCase()}`, ctrlKey: true });
  const plain = (k: string, target: Element = document.body) => fireEvent.keyDown(target, { key: k, code: k });
  const current = () => screen.getByRole('button', { current: 'page' }).textContent;
  const searchOpen = () => screen.queryByRole('dialog', { name: '查找' }) !== null;

  it('Ctrl+1 … 5 go to the rail entries in order; Ctrl+K and the rail button open the search', () => {
    ctrl('2');
    expect(current()).toBe('订单');
    ctrl('5');
    expect(current()).toBe('我的');
    ctrl('1');
    expect(current()).toBe('货主线索');
    ctrl('k');
    expect(searchOpen()).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'close search' }));
    fireEvent.click(screen.getByRole('button', { name: /查找/ }));
    expect(searchOpen()).toBe(true);
  });

  it.each<[string, string, RegExp]>([
    ['found order', '订单', /^orders \{"orderId":31,"tab":"done"\}$/],
    ['found lead', '货主线索', /^leads \{"channel":"b","scope":"open","leadId":41,"phone":"1380013"\}$/],
    ['found contact', '工作台', /^workbench 51$/],
  ])('a row of the search (%s) closes it and opens its screen', (row, entry, shown) => {
    ctrl('k');
    fireEvent.click(screen.getByRole('button', { name: row }));
    expect(searchOpen()).toBe(false);
    expect(current()).toBe(entry);
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it('the workbench opened from the rail opens on its home, not on a contact found before', () => {
    ctrl('k');
    fireEvent.click(screen.getByRole('button', { name: 'found contact' }));
    ctrl('1');
    ctrl('3');
    expect(screen.getByText('workbench undefined')).toBeTruthy();
  });

  it('F5 reloads the current view, and the web view never reloads the page itself', () => {
    expect(plain('F5')).toBe(false); // default prevented
    expect(ran).toEqual(['leads reload']);
    ctrl('2');
    plain('F5');
    expect(ran).toEqual(['leads reload', 'orders reload']);
    // On the account page there is nothing to reload, and a field takes F5 as typing.
    ctrl('5');
    const field = screen.getByRole('textbox', { name: 'account field' });
    expect(plain('F5', field)).toBe(false);
    expect(ran).toEqual(['leads reload', 'orders reload']);
  });

  it('Ctrl+N goes to the orders and opens 录入订单, from any module and from a field', () => {
    ctrl('5');
    ctrl('n', screen.getByRole('textbox', { name: 'account field' }));
    expect(current()).toBe('订单');
    expect(ran).toEqual(['orders create']);
    ctrl('n');
    expect(ran).toEqual(['orders create', 'orders create']);
  });

  it('Ctrl+L locks; F1 shows the 快捷键 sheet', () => {
    const locked = vi.fn();
    window.addEventListener(MANUAL_LOCK_EVENT, locked);
    ctrl('l');
    expect(locked).toHaveBeenCalledOnce();
    window.removeEventListener(MANUAL_LOCK_EVENT, locked);
    plain('F1');
    const sheet = screen.getByRole('dialog', { name: '快捷键' });
    expect(sheet.textContent).toContain('Ctrl+K');
    expect(sheet.textContent).toContain('录入订单');
  });

  it.each([
    ['the lock screen', 'modal-back lock-back'],
    ['the update dialog or the reclaim-due dialog', 'modal-back update-back'],
  ])('none fires while %s is up', (_name, layerClass) => {
    const layer = document.createElement('div');
    layer.className = `${layerClass} test-layer`;
    document.body.appendChild(layer);
    const locked = vi.fn();
    window.addEventListener(MANUAL_LOCK_EVENT, locked);
    for (const k of ['k', 'n', 'l', '2']) ctrl(k);
    plain('F1');
    expect(plain('F5')).toBe(false);
    window.removeEventListener(MANUAL_LOCK_EVENT, locked);
    expect([current(), searchOpen(), locked.mock.calls.length, ran]).toEqual(['货主线索', false, 0, []]);
    expect(screen.queryByRole('dialog', { name: '快捷键' })).toBeNull();
  });

  it('over an open dialog only the lock fires', () => {
    ctrl('k');
    const field = screen.getByRole('textbox', { name: '电话、单号或姓名' });
    const locked = vi.fn();
    window.addEventListener(MANUAL_LOCK_EVENT, locked);
    for (const k of ['n', '2', 'l']) ctrl(k, field);
    window.removeEventListener(MANUAL_LOCK_EVENT, locked);
    expect([current(), ran, locked.mock.calls.length]).toEqual(['货主线索', [], 1]);
  });
});
