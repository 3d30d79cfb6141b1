import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { runViewCommand, useViewCommands, type ViewCommands } from './viewCommands';

function View({ commands }: { commands: ViewCommands }) {
  useViewCommands(commands);
  return null;
}

describe('view commands', () => {
  it('reach the view that offers them, the one mounted last first, and none once it is gone', () => {
    const outer = vi.fn();
    const inner = vi.fn();
    const page = render(
      <>
        <View commands={{ reload: outer }} />
        <View commands={{ reload: inner, create: undefined }} />
      </>,
    );
    expect(runViewCommand('reload')).toBe(true);
    expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 1]);
    // Offered as undefined is not offered: no view takes it.
    expect(runViewCommand('create')).toBe(false);

    page.rerender(<View commands={{ reload: outer }} />);
    runViewCommand('reload');
    expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([1, 1]);

    page.unmount();
    expect(runViewCommand('reload')).toBe(false);
  });

  it('run the function of the latest render, with what that render saw', () => {
    const seen: number[] = [];
    const Counter = ({ n }: { n: number }) => <View commands={{ reload: () => seen.push(n) }} />;
    const page = render(<Counter n={0} />);
    runViewCommand('reload');
    page.rerender(<Counter n={1} />);
    runViewCommand('reload');
    expect(seen).toEqual([0, 1]);
    page.unmount();
  });

  it('a command offered later (an entry dialog given after the first render) is registered then', () => {
    const create = vi.fn();
    const page = render(<View commands={{ reload: () => {} }} />);
    expect(runViewCommand('create')).toBe(false);
    page.rerender(<View commands={{ reload: () => {}, create }} />);
    expect(runViewCommand('create')).toBe(true);
    expect(create).toHaveBeenCalledOnce();
    page.unmount();
  });
});
