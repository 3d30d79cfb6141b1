import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost } from '../../frame/testHost';
import { OrdersView } from './views';

// The orders view as the shell shows it: with the lead pieces in its detail.

const SESSION = sessionFromAnswer({ token: 't', employee: { id: 1, username: 'lina' } });
const ORDER = {
  id: 7,
  orderNo: 'F7',
  status: 'order_following',
  logisticsProgress: 'lp_loading',
  contactName: '李先生',
  phoneVisible: true,
  contactPhone: '13800001234',
  leadFeedback: { result: 'invalid', resultLabel: '空号或不是货主', blacklistReason: 'from_info_dept' },
};

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
  // 2026-05-01 23:00 in UTC+8.
  vi.useFakeTimers({ now: Date.UTC(2026, 4, 1, 15, 0, 0), toFake: ['Date'] });
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(async () => {});
const button = (name: string) => screen.getByRole('button', { name });

describe('order detail with the lead pieces', () => {
  it('shows the lead feedback and the contact result, each reloading the order when done', async () => {
    const host = installFakeHost({
      'api_call GET /orders': () => ({ items: [ORDER] }),
      'api_call GET /orders/7': () => ({ order: ORDER, followUps: [] }),
      'api_call POST /orders/7/lead-feedback': () => ({}),
      'api_call POST /orders/7/contacted': () => ({}),
    });
    render(<OrdersView session={SESSION} focus={{ orderId: 7 }} onFocusConsumed={() => {}} />);
    await settle();
    await settle();
    const panel = screen.getByRole('heading', { name: '线索反馈' }).closest('section')!;
    expect(within(panel).getByRole('button', { name: '信息部', pressed: true })).toBeTruthy();
    const loads = () => host.apiCalls('/orders/7').length;
    const before = loads();

    fireEvent.click(within(panel).getByRole('button', { name: '再次反馈' }));
    await settle();
    expect(host.apiCalls('/orders/7/lead-feedback')[0]?.args.body).toMatchObject({
      result: 'invalid',
      blacklistReason: 'from_info_dept',
    });
    expect(screen.getByText('线索反馈已提交')).toBeTruthy();
    expect(loads()).toBe(before + 1);

    fireEvent.click(button('联系结果'));
    fireEvent.click(button('约定再联系'));
    fireEvent.click(button('+2小时'));
    await settle();
    expect(host.apiCalls('/orders/7/contacted')[0]?.args.body).toEqual({ nextContactAt: '2026-05-02 01:00:00' });
    expect(screen.queryByRole('dialog', { name: '联系结果' })).toBeNull();
    expect(screen.getByText('下次联系约 2 小时后')).toBeTruthy();
    expect(loads()).toBe(before + 2);

    fireEvent.click(button('联系结果'));
    fireEvent.click(button('空号 / 打不通 / 信息部'));
    fireEvent.click(button('空号'));
    const correction = screen.getByRole('dialog', { name: '提交纠错' });
    expect(within(correction).getByRole<HTMLSelectElement>('combobox').value).toBe('empty_number');
  });
});
