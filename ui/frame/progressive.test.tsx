import { act, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_ROWS, keepUnchangedRows, STEP_MS, STEP_ROWS, usePaneTopForNewList, useProgressiveList } from './progressive';

function List({ items, listKey = 'list' }: { items: readonly number[]; listKey?: string }) {
  const shown = useProgressiveList(items, listKey);
  return <ul>{shown.map((n) => <li key={n}>{n}</li>)}</ul>;
}

const rows = (n: number, from = 0) => Array.from({ length: n }, (_, i) => from + i);
const count = (c: HTMLElement) => c.querySelectorAll('li').length;
const step = () => act(() => vi.advanceTimersByTime(STEP_MS));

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
    step();
    expect(count(container)).toBe(FIRST_ROWS + STEP_ROWS);
    for (let i = 0; i < 5; i++) step();
    expect(count(container)).toBe(long.length);
    expect(container.querySelector('li:last-child')?.textContent).toBe(String(long.length - 1));
  });

  it('builds the next rows only after the frame showing the first ones, and keeps growing without frames', () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    try {
      const { container } = render(<List items={rows(FIRST_ROWS + 2 * STEP_ROWS)} />);
      // The step waits for the frame that shows the first rows, and runs after it.
      act(() => vi.advanceTimersByTime(STEP_MS - 1));
      expect(count(container)).toBe(FIRST_ROWS);
      act(() => frames.shift()!(0));
      expect(count(container)).toBe(FIRST_ROWS);
      act(() => vi.advanceTimersByTime(1));
      expect(count(container)).toBe(FIRST_ROWS + STEP_ROWS);
      // A page drawing no frames (hidden) still gets its rows.
      act(() => vi.advanceTimersByTime(STEP_MS));
      expect(count(container)).toBe(FIRST_ROWS + 2 * STEP_ROWS);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('starts again from the first rows for another list, and an old step never touches it', () => {
    const first = rows(FIRST_ROWS + STEP_ROWS);
    const { container, rerender } = render(<List items={first} listKey="following" />);
    rerender(<List items={rows(FIRST_ROWS + 3 * STEP_ROWS, 1000)} listKey="pending" />);
    expect(count(container)).toBe(FIRST_ROWS);
    expect(container.querySelector('li')?.textContent).toBe('1000');
    step();
    expect(count(container)).toBe(FIRST_ROWS + STEP_ROWS);
  });

  // A reload after an action hands a new array for the same list: the rows
  // the employee scrolled to must stay drawn, or the pane loses its place.
  it.each<[string, number, number, number]>([
    ['the same length', 200, FIRST_ROWS + STEP_ROWS, FIRST_ROWS + 2 * STEP_ROWS],
    ['a row fewer', 199, FIRST_ROWS + STEP_ROWS, FIRST_ROWS + 2 * STEP_ROWS],
    ['fewer rows than were drawn', 50, 50, 50],
    ['fewer rows than a screenful', 10, 10, 10],
  ])('keeps the drawn rows when the same list comes back with %s', (_name, length, drawn, afterStep) => {
    const { container, rerender } = render(<List items={rows(200)} />);
    step();
    expect(count(container)).toBe(FIRST_ROWS + STEP_ROWS);
    rerender(<List items={rows(length)} />);
    expect(count(container)).toBe(drawn);
    step();
    expect(count(container)).toBe(Math.min(afterStep, length));
  });

  it('keeps the DOM node of a row that is in both answers', () => {
    const { container, rerender } = render(<List items={rows(30)} />);
    const row5 = container.querySelectorAll('li')[5];
    rerender(<List items={[...rows(5), 999, ...rows(25, 5)]} />);
    expect(container.querySelectorAll('li')[6]).toBe(row5);
  });
});

describe('pane top for a new list', () => {
  function Pane({ listKey, version }: { listKey: string; version: number }) {
    const pane = useRef<HTMLDivElement>(null);
    usePaneTopForNewList(pane, listKey);
    return <div ref={pane} data-version={version} />;
  }

  it('leaves the pane where it is for a reload and brings it to the top for another list', () => {
    const { container, rerender } = render(<Pane listKey="a" version={1} />);
    const pane = container.firstElementChild as HTMLElement;
    pane.scrollTop = 800;
    rerender(<Pane listKey="a" version={2} />);
    expect(pane.scrollTop).toBe(800);
    rerender(<Pane listKey="b" version={2} />);
    expect(pane.scrollTop).toBe(0);
  });
});

describe('keeping unchanged rows', () => {
  interface Row {
    id: number;
    name: string;
    tags: string[];
    feedback?: { result: string };
  }
  const row = (id: number, extra: Partial<Row> = {}): Row => ({ id, name: `r${id}`, tags: ['a'], ...extra });
  const rowId = (r: Row) => r.id;

  it('answers the previous list itself when nothing changed', () => {
    const before = [row(1), row(2, { feedback: { result: 'booked' } })];
    const after = [row(1), row(2, { feedback: { result: 'booked' } })];
    expect(keepUnchangedRows(before, after, rowId)).toBe(before);
  });

  it.each<[string, Row[], boolean[]]>([
    ['a changed text', [row(1), row(2, { name: 'new' }), row(3)], [true, false, true]],
    ['a changed nested value', [row(1), row(2, { feedback: { result: 'idle' } }), row(3)], [true, false, true]],
    ['a longer array', [row(1), row(2, { tags: ['a', 'b'] }), row(3)], [true, false, true]],
    ['a new row', [row(1), row(4), row(2), row(3)], [true, false, true, true]],
    ['a row gone and the rest reordered', [row(3), row(1)], [true, true]],
    ['a field gone', [row(1), { id: 2, name: 'r2' } as Row, row(3)], [true, false, true]],
  ])('keeps the old object of every unchanged row: %s', (_name, after, kept) => {
    const before = [row(1), row(2), row(3)];
    const result = keepUnchangedRows(before, after, rowId);
    expect(result).toEqual(after);
    expect(result.map((r) => before.includes(r))).toEqual(kept);
  });
});
