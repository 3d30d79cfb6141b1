import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost, type HostReply, hostError } from '../../frame/testHost';
import { Watchlist } from './Watchlist';

// Runs under both machine zones; the screen reads no clock.

const WATCHLIST = 'api_call GET /watchlist';

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3, displayName: '李娜' } }));
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));


const has = (text: string) => screen.queryByText(text) !== null;

async function open(reply: HostReply) {
  installFakeHost({ [WATCHLIST]: reply });
  const props = { onBack: vi.fn(), onOpenOrder: vi.fn(), onOpenLead: vi.fn() };
  render(<Watchlist {...props} />);
  await settle();
  return props;
}

describe('watchlist screen', () => {
  it('lists the three groups and opens leads and orders through the host', async () => {
    const { onOpenLead, onOpenOrder } = await open(() => ({
      contacts: [{ id: 4, name: '王总', phone: '13900001111', label: '老客户' }],
      leads: [
        { id: 8, channel: 'b', channelLabel: 'B线索', contactName: '刘经理' },
        { id: 9, channel: '', channelLabel: '', contactName: '' },
      ],
      orders: [{ id: 12, contactName: '<script>x</script>' }, { id: 13 }],
    }));
    expect(['通讯录', '线索', '实时货源'].every(has)).toBe(true);
    expect(screen.getByText('王总 · 13900001111 · 老客户').tagName).toBe('DIV');
    expect(screen.queryByRole('button', { name: /王总/ })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '刘经理 B线索' }));
    fireEvent.click(screen.getByRole('button', { name: '货主' }));
    expect(onOpenLead.mock.calls).toEqual([
      ['b', 8],
      ['a', 9],
    ]);

    expect(document.querySelector('script')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '<script>x</script>' }));
    fireEvent.click(screen.getByRole('button', { name: '货源' }));
    expect(onOpenOrder.mock.calls).toEqual([[12], [13]]);
  });

  it('says when nothing is watched', async () => {
    await open(() => ({ contacts: [{ id: 0, name: '无效' }], leads: [], orders: [] }));
    expect(has('还没有关注')).toBe(true);
    expect(has('通讯录')).toBe(false);
  });

  it.each<[string, HostReply, string]>([
    ['its message', hostError('500:服务繁忙'), '服务繁忙'],
    ['the fallback', hostError('0:'), '加载失败'],
  ])('a failed load shows %s and no empty text', async (_name, reply, text) => {
    await open(reply);
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(has('还没有关注')).toBe(false);
  });
});
