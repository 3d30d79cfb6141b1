import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_ROWS, STEP_MS, STEP_ROWS, useProgressiveList } from './progressive';

function List({ items }: { items: readonly number[] }) {
  const shown = useProgressiveList(items);
  return <ul>{shown.map((n) => <li key={n}>{n}</li>)}</ul>;
}

const rows = (n: number, from = 0) => Array.from({ length: n }, (_, i) => from + i);
const count = (c: HTMLElement) => c.querySelectorAll('li').length;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('progressive list', () => {
  it('draws a short list whole at once', () => {
    const { container } = render(<List items={rows(5)} />);
    expect(count(container)).toBe(5);
  });

  it('draws the first rows, then grows step by step to the whole list', () => {
    const long = rows(FIRST_ROWS + 2 * STEP_ROWS + 7);
    const { container } = render(<List items={long} />);
    expect(count(container)).toBe(FIRST_ROWS);
    act(() => vi.advanceTimersByTime(STEP_MS));
    expect(count(container)).toBe(FIRST_ROWS + STEP_ROWS);
    for (let i = 0; i < 5; i++) act(() => vi.advanceTimersByTime(STEP_MS));
    expect(count(container)).toBe(long.length);
    expect(container.querySelector('li:last-child')?.textContent).toBe(String(long.length - 1));
  });

  it('starts again from the first rows for a new list, and an old step never touches it', () => {
    const first = rows(FIRST_ROWS + STEP_ROWS);
    const { container, rerender } = render(<List items={first} />);
    rerender(<List items={rows(FIRST_ROWS + 3 * STEP_ROWS, 1000)} />);
    expect(count(container)).toBe(FIRST_ROWS);
    expect(container.querySelector('li')?.textContent).toBe('1000');
    act(() => vi.advanceTimersByTime(STEP_MS));
    expect(count(container)).toBe(FIRST_ROWS + STEP_ROWS);
  });
});
