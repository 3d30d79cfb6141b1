import { fireEvent, render, screen } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Modal, StageHead, StatTile } from './components';

/** A page button that opens a dialog with `children`. */
function WithDialog({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        打开
      </button>
      {open && (
        <Modal title="备注" onClose={() => setOpen(false)}>
          {children}
        </Modal>
      )}
    </>
  );
}

const focused = () => document.activeElement;
const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });

describe('modal', () => {
  it('closes on its button, on Escape and on a backdrop press, not on a press inside', () => {
    const onClose = vi.fn();
    render(
      <Modal title="选择司机" onClose={onClose}>
        <p>内容</p>
      </Modal>,
    );
    const dialog = screen.getByRole('dialog', { name: '选择司机' });
    fireEvent.click(screen.getByText('内容'));
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(3);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('with noEscape ignores Escape but still closes on its button and the backdrop', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <div>
        <Modal title="外层" onClose={outer}>
          <Modal title="存货主" onClose={inner} noEscape>
            <p />
          </Modal>
        </Modal>
      </div>,
    );
    // The dialog below does not take the key either while this one is on top.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 0]);
    const dialog = screen.getByRole('dialog', { name: '存货主' });
    fireEvent.click(dialog.parentElement!);
    fireEvent.click(screen.getAllByRole('button', { name: '关闭' })[1]!);
    expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 2]);
  });

  // The page sends the click to the nearest element holding both ends of the
  // press, so a press from a field out to the backdrop clicks the backdrop.
  it.each<[string, 'field' | 'backdrop', 'field' | 'backdrop', boolean]>([
    ['starting and ending on the backdrop closes it', 'backdrop', 'backdrop', true],
    ['starting in a field and ending on the backdrop (a selection dragged out) keeps it', 'field', 'backdrop', false],
    ['starting on the backdrop and ending in a field keeps it', 'backdrop', 'field', false],
  ])('a press %s', (_name, downOn, upOn, closes) => {
    const onClose = vi.fn();
    render(
      <Modal title="备注" onClose={onClose}>
        <input aria-label="备注内容" />
      </Modal>,
    );
    const field = screen.getByRole('textbox', { name: '备注内容' });
    const backdrop = screen.getByRole('dialog').parentElement!;
    const at = (where: 'field' | 'backdrop') => (where === 'field' ? field : backdrop);
    fireEvent.mouseDown(at(downOn));
    fireEvent.mouseUp(at(upOn));
    fireEvent.click(downOn === upOn ? at(downOn) : backdrop);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    // The next press is judged on its own.
    fireEvent.mouseDown(backdrop);
    fireEvent.mouseUp(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(closes ? 2 : 1);
  });

  it('Escape closes only the topmost layer', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    const view = render(
      <div>
        <Modal title="外层" onClose={outer}>
          <Modal title="内层" onClose={inner}>
            <p />
          </Modal>
        </Modal>
      </div>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 1]);
    // A lock screen drawn over both takes the key from them.
    const cover = document.createElement('div');
    cover.className = 'modal-back lock-back';
    view.container.appendChild(cover);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 1]);
  });
});

describe('modal focus', () => {
  it('moves into the dialog, goes round inside it with Tab and returns to the opener on closing', () => {
    render(
      <WithDialog>
        <input aria-label="备注内容" />
        <button type="button">保存</button>
      </WithDialog>,
    );
    const opener = screen.getByRole('button', { name: '打开' });
    opener.focus();
    fireEvent.click(opener);
    const close = screen.getByRole('button', { name: '关闭' });
    const save = screen.getByRole('button', { name: '保存' });
    expect(focused()).toBe(close);
    save.focus();
    tab();
    expect(focused()).toBe(close);
    tab(true);
    expect(focused()).toBe(save);
    // Focus that slipped out to the page comes back in with the next Tab.
    opener.focus();
    tab();
    expect(focused()).toBe(close);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(focused()).toBe(opener);
  });

  it('leaves the focus on a field that took it, and Tab to the dialog on top', () => {
    render(
      <Modal title="外层" onClose={() => {}}>
        <button type="button">外层按钮</button>
        <Modal title="内层" onClose={() => {}}>
          <input aria-label="姓名" autoFocus />
        </Modal>
      </Modal>,
    );
    const name = screen.getByRole('textbox', { name: '姓名' });
    expect(focused()).toBe(name);
    tab();
    const inner = screen.getByRole('dialog', { name: '内层' });
    expect(inner.contains(focused())).toBe(true);
    expect(focused()?.textContent).toBe('关闭');
  });
});

describe('stage head and stat tile', () => {
  it('shows 返回 only with a back action', () => {
    const onBack = vi.fn();
    const view = render(<StageHead title="订单" />);
    expect(screen.queryByRole('button', { name: '返回' })).toBeNull();
    view.rerender(<StageHead title="订单" onBack={onBack} actions={<button>刷新</button>} />);
    fireEvent.click(screen.getByRole('button', { name: '返回' }));
    expect(onBack).toHaveBeenCalled();
  });

  it.each<[unknown, string]>([
    [12, '12'],
    [0, '0'],
    ['¥80', '¥80'],
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    [Number.NaN, '—'],
  ])('stat value %j shows %j', (value, shown) => {
    const view = render(<StatTile label="成交" value={value as never} />);
    expect(view.container.querySelector('.stat > :last-child')?.textContent).toBe(shown);
  });
});
