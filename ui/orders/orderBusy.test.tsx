import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sessionFromAnswer, writeSession } from '../frame/session';
import { deferred, installFakeHost, removeFakeHost } from '../frame/testHost';
import { OrdersView } from './OrdersView';

// An order shown both as a card and in the detail pane is one order: while an
// action of it runs, neither place can start another.

const SESSION = sessionFromAnswer({ token: 't', employee: { id: 1, username: 'lina' } });
const C9 = {
  id: 9,
  orderNo: 'C9',
  status: 'order_invalid_source_pending_review',
  statusLabel: '纠错待审',
  invalidReasonLabel: '空号',
};
const CANCEL = '/orders/9/invalid-source/cancel';

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
});

afterEach(() => {
  removeFakeHost();
});

const cardButton = () =>
  within(screen.getByText('C9').closest('.row-card') as HTMLElement).getByRole<HTMLButtonElement>('button', {
    name: '撤回纠错',
  });
const detailButton = () =>
  within(document.querySelector('.detail-actions') as HTMLElement).getByRole<HTMLButtonElement>('button', {
    name: '撤回纠错',
  });

describe('one busy flag per order', () => {
  it.each<[string, () => HTMLButtonElement, () => HTMLButtonElement]>([
    ['the card, then the detail', cardButton, detailButton],
    ['the detail, then the card', detailButton, cardButton],
  ])('two presses on 撤回纠错 (%s) send one request', async (_name, first, second) => {
    const answer = deferred();
    const fake = installFakeHost({
      'api_call GET /orders': () => ({ items: [C9] }),
      'api_call GET /orders/9': () => ({ order: C9, followUps: [] }),
      [`api_call POST ${CANCEL}`]: () => answer.promise,
    });
    render(<OrdersView session={SESSION} focus={{ orderId: 9 }} onFocusConsumed={() => {}} />);
    await waitFor(() => expect(document.querySelector('.detail-actions')).not.toBeNull());

    fireEvent.click(first());
    expect(second().disabled).toBe(true);
    fireEvent.click(second());
    await act(async () => {});
    expect(fake.apiCalls(CANCEL)).toHaveLength(1);

    await act(async () => answer.resolve({}));
    await waitFor(() => expect(cardButton().disabled).toBe(false));
    expect(detailButton().disabled).toBe(false);
    expect(screen.getByText('已撤回纠错').className).toBe('banner ok');
  });
});
