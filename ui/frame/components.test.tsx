import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Modal, StageHead, StatTile } from './components';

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
