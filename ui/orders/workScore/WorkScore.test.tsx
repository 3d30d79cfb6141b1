import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { WorkScoreBadge } from './WorkScoreBadge';
import { WorkScoreScreen } from './WorkScoreScreen';

const PROGRESS = 'api_call GET /me/task-progress';

const WEEK = {
  key: 'week',
  label: '本周',
  total: 19,
  scoreFull: 100,
  items: [
    { key: 'claims', label: '领取货源', hint: '在实时货源领到的新货源', done: 3, target: 15, points: 5 },
    { key: 'odd', label: '<img src=x onerror=alert(1)>', hint: '<b>粗</b>', done: -2, target: 0, points: 0 },
  ],
};
const MONTH = { key: 'month', label: '本月', total: 80, scoreFull: 100, items: [] };

// Lets the host's answer and every promise after it run out.
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

function hostAnswering(reply: HostReply) {
  return installFakeHost({ [PROGRESS]: reply });
}

afterEach(removeFakeHost);

describe('work score screen', () => {
  it('shows the week with one bar per task, and goes back', async () => {
    const host = hostAnswering(() => ({ periods: [MONTH, WEEK] }));
    const onBack = vi.fn();
    const { container } = render(<WorkScoreScreen onBack={onBack} />);
    await settle();
    expect(host.apiCalls()).toHaveLength(1);
    expect(screen.getByRole('heading').textContent).toBe('工作评分');

    const card = container.querySelector('.card')!;
    expect(card.textContent).toBe('19%本周 · 19/100 分');

    const rows = [...container.querySelectorAll('.row-card')].map((r) => r.textContent);
    expect(rows).toEqual([
      '领取货源3/155分 · 在实时货源领到的新货源',
      '<img src=x onerror=alert(1)>-2/00分 · <b>粗</b>',
    ]);
    // Backend text stays text.
    expect(container.querySelector('img, b')).toBeNull();
    const bars = screen.getAllByTestId('task-bar').map((b) => b.style.width);
    expect(bars).toEqual(['20%', '0%']);

    fireEvent.click(screen.getByRole('button', { name: '返回' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it.each<[string, unknown, string | null]>([
    ['a period without a week: the first', { periods: [MONTH] }, '80%本月 · 80/100 分'],
    ['no periods: no card', { periods: [] }, null],
    ['a bare answer: no card', 'nonsense', null],
  ])('%s', async (_name, answer, card) => {
    hostAnswering(() => answer);
    const { container } = render(<WorkScoreScreen onBack={() => {}} />);
    await settle();
    expect(container.querySelector('.card')?.textContent ?? null).toBe(card);
    expect(container.querySelector('.banner')).toBeNull();
  });

  it.each<[string, string, string]>([
    ['the error message', '500:统计服务暂不可用', '统计服务暂不可用'],
    ['"加载失败" without one', '500:', '加载失败'],
  ])('failure shows %s', async (_name, hostError, shown) => {
    hostAnswering(() => {
      throw hostError;
    });
    const { container } = render(<WorkScoreScreen onBack={() => {}} />);
    await settle();
    const banner = container.querySelector('.banner')!;
    expect(`${banner.className}:${banner.textContent}`).toBe(`banner bad:${shown}`);
    expect(container.querySelector('.card')).toBeNull();
  });
});

describe('work score badge', () => {
  it('shows "评分" until the percent arrives, and opens the score', async () => {
    const answer = deferred<unknown>();
    hostAnswering(() => answer.promise);
    const onOpen = vi.fn();
    render(<WorkScoreBadge onOpen={onOpen} />);
    const badge = screen.getByRole('button');
    expect(badge.title).toBe('工作评分');
    expect(badge.textContent).toBe('评分');

    answer.resolve({ periods: [MONTH, { ...WEEK, total: 250, scoreFull: 0 }] });
    await settle();
    expect(badge.textContent).toBe('100%');
    fireEvent.click(badge);
    expect(onOpen).toHaveBeenCalledTimes(1);
  });

  it.each<[string, HostReply]>([
    ['the call fails', () => {
      throw '500:统计服务暂不可用';
    }],
    ['there is no period', () => ({ periods: [] })],
  ])('keeps "评分" when %s', async (_name, reply) => {
    const host = hostAnswering(reply);
    render(<WorkScoreBadge onOpen={() => {}} />);
    await settle();
    expect(host.apiCalls()).toHaveLength(1);
    expect(screen.getByRole('button').textContent).toBe('评分');
    expect(document.querySelector('.banner')).toBeNull();
  });
});
