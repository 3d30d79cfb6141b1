import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useRef } from 'react';
import { useClock, useClockWhen, useOnScreen } from './clock';

afterEach(() => {
  vi.useRealTimers();
});

function Seconds({ name }: { name: string }) {
  const now = useClock();
  return <span data-testid={name}>{Math.floor(now / 1000)}</span>;
}

describe('the one-second clock', () => {
  it('ticks every subscriber from one interval, started by the first and stopped by the last', () => {
    vi.useFakeTimers();
    vi.setSystemTime(100_000);
    const parentRenders = vi.fn();
    function Card({ both }: { both: boolean }) {
      parentRenders();
      return (
        <div>
          <Seconds name="a" />
          {both && <Seconds name="b" />}
        </div>
      );
    }
    expect(vi.getTimerCount()).toBe(0);
    const view = render(<Card both />);
    expect(vi.getTimerCount()).toBe(1);
    const rendersBefore = parentRenders.mock.calls.length;

    act(() => vi.advanceTimersByTime(3_000));
    expect(screen.getByTestId('a').textContent).toBe('103');
    expect(screen.getByTestId('b').textContent).toBe('103');
    // A tick redraws the clock's subscribers, not what holds them.
    expect(parentRenders.mock.calls.length).toBe(rendersBefore);

    view.rerender(<Card both={false} />);
    expect(vi.getTimerCount()).toBe(1);
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.getByTestId('a').textContent).toBe('104');

    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps no timer for a countdown off screen, and reads the time afresh when it comes back', () => {
    vi.useFakeTimers();
    vi.setSystemTime(100_000);
    let reportVisible: (visible: boolean) => void = () => {};
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(private readonly callback: (entries: { isIntersecting: boolean }[]) => void) {}
        observe() {
          reportVisible = (visible) => this.callback([{ isIntersecting: visible }]);
        }
        disconnect() {}
      },
    );
    function Far() {
      const ref = useRef<HTMLSpanElement>(null);
      const now = useClock(useOnScreen(ref));
      return (
        <span ref={ref} data-testid="far">
          {Math.floor(now / 1000)}
        </span>
      );
    }
    try {
      render(<Far />);
      expect(vi.getTimerCount()).toBe(1);
      act(() => reportVisible(false));
      expect(vi.getTimerCount()).toBe(0);
      vi.setSystemTime(160_000);
      act(() => reportVisible(true));
      expect(screen.getByTestId('far').textContent).toBe('160');
      expect(vi.getTimerCount()).toBe(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('draws a tick inside the timer task itself, with nothing left for a later task', () => {
    vi.useFakeTimers();
    vi.setSystemTime(100_000);
    render(<Seconds name="a" />);
    // Outside act on purpose: nothing flushes React's own queue here, so the
    // figure is new only if the tick rendered before its task ended.
    const actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    try {
      vi.advanceTimersByTime(1_000);
      expect(screen.getByTestId('a').textContent).toBe('101');
    } finally {
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
  });

  it('redraws a caller that follows a derived value only when that value changes, and reads the time afresh', () => {
    vi.useFakeTimers();
    vi.setSystemTime(100_500);
    const renders = vi.fn();
    function Minutes({ until }: { until: number }) {
      const now = useClockWhen((t) => Math.ceil((until - t) / 60_000));
      renders();
      return <span data-testid="m">{Math.ceil((until - now) / 60_000)}</span>;
    }
    const view = render(<Minutes until={100_000 + 3 * 60_000} />);
    expect(screen.getByTestId('m').textContent).toBe('3');
    const before = renders.mock.calls.length;
    act(() => vi.advanceTimersByTime(59_000));
    expect(renders.mock.calls.length).toBe(before);
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.getByTestId('m').textContent).toBe('2');
    // A new deadline half a second into a second counts from now, not from the last tick.
    vi.setSystemTime(160_999);
    view.rerender(<Minutes until={160_999 + 30 * 60_000} />);
    expect(screen.getByTestId('m').textContent).toBe('30');
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.getByTestId('m').textContent).toBe('30');
  });
});
