import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostArgs } from '../frame/bridge';
import { sessionFromAnswer } from '../frame/session';
import type { OrderFocus } from '../frame/moduleViews';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../frame/testHost';
import type { Order, OrderFollowUp, ReviewItem } from './model';
import { OrdersView } from './OrdersView';

// The detail pane and its dialogs are stand-ins here: these tests are about
// the list, the cards and what the view does with their answers.
vi.mock('./detail', () => ({
  OrderDetail: (props: { order: Order; followUps: OrderFollowUp[] }) => (
    <div data-testid="detail">{`detail ${props.order.id} ${props.order.status} ${props.followUps.length}`}</div>
  ),
  ApprovalPane: (props: { item: ReviewItem }) => <div data-testid="approval">{`approval ${props.item.id}`}</div>,
  NoteDialog: (props: { order: Order; onSaved: () => void }) => (
    <div role="dialog">
      {`note ${props.order.id}`}
      <button type="button" onClick={props.onSaved}>
        done
      </button>
    </div>
  ),
  CorrectionDialog: (props: { order: Order; initialReason?: string; onSubmitted: () => void }) => (
    <div role="dialog">
      {`correction ${props.order.id} ${props.initialReason ?? ''}`}
      <button type="button" onClick={props.onSubmitted}>
        done
      </button>
    </div>
  ),
}));

// The real cards, with a count of the renders each order's card gets: a
// reload must not draw again the cards whose order came back unchanged.
const cardRenders = vi.hoisted(() => [] as number[]);
vi.mock('./OrderCard', async (importOriginal) => {
  const { memo } = await import('react');
  const real = await importOriginal<typeof import('./OrderCard')>();
  return {
    OrderCard: memo(function CountedCard(props: Parameters<typeof real.OrderCard>[0]) {
      cardRenders.push(props.order.id);
      return <real.OrderCard {...props} />;
    }),
  };
});

const EMPLOYEE = sessionFromAnswer({ token: 't', employee: { id: 1, username: 'lina' } });
const MANAGER = sessionFromAnswer({ token: 't', employee: { id: 2, username: 'wang', isManager: true } });

const P3 = { id: 3, orderNo: 'P3', status: 'order_pending_accept', statusLabel: '待接单' };
const F3 = { ...P3, status: 'order_following', statusLabel: '跟单中', logisticsProgress: '' };
const F7 = {
  id: 7,
  orderNo: 'F7',
  status: 'order_following',
  logisticsProgress: 'lp_loading',
  contactDialToken: 'dial-7',
  contactName: '李先生',
};
const F8 = { id: 8, orderNo: 'F8', status: 'order_following', logisticsProgress: 'lp_in_transit' };

/** Lists by tab, the order details by id; everything else scripted per test. */
function host(extra: Record<string, HostReply> = {}, lists: Record<string, unknown[]> = {}) {
  const byTab: Record<string, unknown[]> = { pending_accept: [P3], following: [F7, F8], ...lists };
  const details: Record<number, unknown> = { 3: F3, 7: F7, 8: F8 };
  const replies: Record<string, HostReply> = {
    'api_call GET /orders': (args) => ({ items: byTab[String(query(args).tab)] ?? [] }),
    ...extra,
  };
  for (const [id, order] of Object.entries(details)) {
    replies[`api_call GET /orders/${id}`] ??= () => ({ order, followUps: [{ id: 1, content: '已联系' }] });
  }
  return installFakeHost(replies);
}

function query(args: HostArgs): Record<string, string> {
  return args.query as Record<string, string>;
}

function view(props: { focus?: OrderFocus | null; manager?: boolean; onFocusConsumed?: () => void } = {}) {
  // A fresh callback on every render, as the shell hands it.
  const element = (focus: OrderFocus | null) => (
    <OrdersView
      session={props.manager ? MANAGER : EMPLOYEE}
      focus={focus}
      onFocusConsumed={() => props.onFocusConsumed?.()}
    />
  );
  const result = render(element(props.focus ?? null));
  return { ...result, rerenderWith: (focus: OrderFocus | null) => result.rerender(element(focus)) };
}

function card(orderNo: string): HTMLElement {
  const el = screen.getByText(orderNo).closest('.row-card');
  if (!(el instanceof HTMLElement)) throw new Error(`no card ${orderNo}`);
  return el;
}

function tab(label: string): HTMLElement {
  return screen.getByRole('button', { name: label });
}

function banner(): string | null {
  return document.querySelector('.banner')?.textContent ?? null;
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  removeFakeHost();
  vi.useRealTimers();
});

describe('order focus and tab changes', () => {
  it('opens the focused order on the following tab, consumes the focus once, and cleans up on a tab change', async () => {
    const consumed = vi.fn();
    const fake = host({ 'api_call POST /orders/7/mark': () => ({}) });
    const focus = { orderId: 7 };
    const v = view({ focus, onFocusConsumed: consumed });

    expect((await screen.findByTestId('detail')).textContent).toContain('detail 7 order_following 1');
    expect(tab('跟单中').getAttribute('aria-pressed')).toBe('true');
    expect(card('F7').classList.contains('active')).toBe(true);
    // The shell has not cleared its focus yet: nothing runs twice.
    v.rerenderWith(focus);
    v.rerenderWith(null);
    expect(consumed).toHaveBeenCalledTimes(1);
    expect(fake.apiCalls('/orders/7')).toHaveLength(1);
    expect(fake.apiCalls('/orders').map((c) => query(c.args))).toEqual([{ tab: 'following' }]);

    // Search text, a stage filter and a notice, then a tab change.
    fireEvent.change(screen.getByPlaceholderText('客户、单号、电话'), { target: { value: '李先生' } });
    fireEvent.click(screen.getByRole('button', { name: '装货 1' }));
    expect(screen.queryByText('F8')).toBeNull();
    fireEvent.click(within(card('F7')).getByRole('button', { name: '置顶' }));
    await waitFor(() => expect(banner()).toBe('已置顶'));
    expect(fake.apiCalls('/orders/7/mark')[0]?.args.body).toEqual({ pinned: true });

    fireEvent.click(tab('锁单中'));
    expect(banner()).toBeNull();
    expect(screen.getByText('从左侧选择一张订单')).toBeTruthy();
    expect((screen.getByPlaceholderText('客户、单号、电话') as HTMLInputElement).value).toBe('李先生');
    await waitFor(() => expect(query(fake.apiCalls('/orders').at(-1)!.args)).toEqual({ tab: 'locked', q: '李先生' }));

    fireEvent.click(tab('跟单中'));
    expect((await screen.findByRole('button', { name: '全部 2' })).getAttribute('aria-pressed')).toBe('true');
  });

  it.each<[string, OrderFocus, string, string]>([
    ['the approvals', { reviews: true }, '待我审批', '/reviews/pending'],
    ['the following tab', { following: true }, '跟单中', '/orders'],
  ])('a focus on %s is a tab change', async (_name, focus, label, path) => {
    const consumed = vi.fn();
    const fake = host({ 'api_call GET /reviews/pending': () => ({ items: [] }) });
    view({ focus, manager: true, onFocusConsumed: consumed });
    await waitFor(() => expect(fake.apiCalls(path)).toHaveLength(1));
    expect(tab(label).getAttribute('aria-pressed')).toBe('true');
    expect(consumed).toHaveBeenCalledTimes(1);
    expect(fake.apiCalls('/orders/7')).toHaveLength(0);
  });

  it('offers the approvals tab to managers only', async () => {
    host();
    view();
    await screen.findByText('P3');
    expect(screen.queryByRole('button', { name: '待我审批' })).toBeNull();
  });

  it('shows the approvals tab to a manager and opens an approval', async () => {
    host({
      'api_call GET /reviews/pending': () => ({
        items: [
          { id: 11, orderNo: 'R11', reviewType: 'deal', employeeName: '李娜', shipperName: '寿光菜商', summary: '成交 ¥3,200' },
          { id: 12, reviewType: '', employeeName: '李娜', shipperName: '临沂物流', invalidReasonLabel: '空号' },
        ],
      }),
    });
    view({ manager: true });
    await screen.findByText('P3');
    fireEvent.click(tab('待我审批'));
    const row = (await screen.findByText('审批 #12')).closest('.row-card') as HTMLElement;
    expect(row.textContent).toContain('审批 #12纠错李娜 · 临沂物流空号');
    expect(card('R11').textContent).toContain('R11成交李娜 · 寿光菜商成交 ¥3,200');
    expect(screen.queryByPlaceholderText('客户、单号、电话')).toBeNull();
    expect(screen.getByText('从左侧选择一条审批')).toBeTruthy();
    fireEvent.click(row);
    expect(screen.getByTestId('approval').textContent).toContain('approval 12');
  });
});

describe('accepting an order', () => {
  it('keeps the notice through the switch to following, the opening of the order and the reload', async () => {
    const answer = deferred<unknown>();
    const fake = host({ 'api_call POST /orders/3/accept': () => answer.promise }, { following: [F3, F7] });
    view();
    await screen.findByText('P3');
    fireEvent.click(within(card('P3')).getByRole('button', { name: '立即接单' }));
    expect((within(card('P3')).getByRole('button', { name: '接单中…' }) as HTMLButtonElement).disabled).toBe(true);

    answer.resolve({ order: F3 });
    expect((await screen.findByTestId('detail')).textContent).toContain('detail 3 order_following');
    expect(tab('跟单中').getAttribute('aria-pressed')).toBe('true');
    await screen.findByText('F7');
    expect(within(card('P3')).queryByRole('button', { name: '立即接单' })).toBeNull();
    expect(card('P3').classList.contains('active')).toBe(true);
    expect(banner()).toBe('已接单');
    expect(fake.apiCalls('/orders/3/accept')[0]?.args.body).toEqual({});

    // Only the user's own click moves on.
    fireEvent.click(card('F7'));
    expect(banner()).toBeNull();
  });

  it.each<[string, string]>([
    ['409:已超时，不能接单', '已超时，不能接单'],
    ['409:', '接单失败'],
  ])('a refused accept (%s) shows %s and stays', async (hostError, text) => {
    host({
      'api_call POST /orders/3/accept': () => {
        throw hostError;
      },
    });
    view();
    await screen.findByText('P3');
    fireEvent.click(within(card('P3')).getByRole('button', { name: '立即接单' }));
    await waitFor(() => expect(banner()).toBe(text));
    expect(document.querySelector('.banner')?.className).toBe('banner bad');
    expect(tab('待接单').getAttribute('aria-pressed')).toBe('true');
    expect((within(card('P3')).getByRole('button', { name: '立即接单' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('answers that arrive late', () => {
  it('drops an earlier list answer that arrives after a later one', async () => {
    const loads: { tab: string; answer: ReturnType<typeof deferred<unknown>> }[] = [];
    installFakeHost({
      'api_call GET /orders': (args) => {
        const answer = deferred<unknown>();
        loads.push({ tab: query(args).tab!, answer });
        return answer.promise;
      },
    });
    view();
    expect(screen.getByText('正在加载')).toBeTruthy();
    fireEvent.click(tab('跟单中'));
    await waitFor(() => expect(loads.map((l) => l.tab)).toEqual(['pending_accept', 'following']));

    await act(async () => loads[1]!.answer.resolve({ items: [F7] }));
    await act(async () => loads[0]!.answer.resolve({ items: [P3] }));
    expect(screen.getByText('F7')).toBeTruthy();
    expect(screen.queryByText('P3')).toBeNull();
    expect(screen.queryByRole('button', { name: '立即接单' })).toBeNull();
    expect(screen.getByRole('button', { name: '刷新' })).toBeTruthy();
  });

  it("drops an earlier click's order detail", async () => {
    const first = deferred<unknown>();
    host({ 'api_call GET /orders/7': () => first.promise }, {});
    view({ focus: { following: true } });
    await screen.findByText('F7');
    fireEvent.click(card('F7'));
    fireEvent.click(card('F8'));
    expect((await screen.findByTestId('detail')).textContent).toContain('detail 8');
    await act(async () => first.resolve({ order: F7, followUps: [] }));
    expect(screen.getByTestId('detail').textContent).toContain('detail 8');
    expect(card('F8').classList.contains('active')).toBe(true);
  });

  it('keeps the order shown when another one fails to load', async () => {
    host({
      'api_call GET /orders/8': () => {
        throw '404:订单不存在';
      },
    });
    view({ focus: { orderId: 7 } });
    await screen.findByTestId('detail');
    fireEvent.click(card('F8'));
    await waitFor(() => expect(banner()).toBe('订单不存在'));
    expect(screen.getByTestId('detail').textContent).toContain('detail 7');
    expect(card('F7').classList.contains('active')).toBe(true);
  });
});

describe('calling the shipper from a card', () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    writeText = vi.fn();
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  });

  it('reports the copy only once the clipboard took the number', async () => {
    const write = deferred<void>();
    writeText.mockReturnValue(write.promise);
    const fake = host({ 'api_call POST /calls/reveal': () => ({ phone: '138-0013-8000' }) });
    view({ focus: { following: true } });
    await screen.findByText('F7');
    fireEvent.click(within(card('F7')).getByRole('button', { name: '联系货主' }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('13800138000'));
    expect((within(card('F7')).getByRole('button', { name: '取号中…' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(card('F7')).getByRole('button', { name: '置顶' }) as HTMLButtonElement).disabled).toBe(true);
    expect(banner()).toBeNull();

    await act(async () => write.resolve());
    expect(banner()).toBe('已复制');
    expect(fake.apiCalls('/calls/reveal')[0]?.args.body).toEqual({
      dialToken: 'dial-7',
      purpose: 'dial',
      party: 'shipper',
      orderId: 7,
      displayName: '李先生',
    });
  });

  it.each<[string, HostReply, 'refuse' | 'accept', string]>([
    ['a refused clipboard write', () => ({ phone: '13800138000' }), 'refuse', '取号失败'],
    ['six digits', () => ({ phone: '138001' }), 'accept', '没有号码'],
    ['a withdrawn token', () => {
      throw '404:号码已失效';
    }, 'accept', '号码已失效'],
    ['a failure without a message', () => {
      throw '500:';
    }, 'accept', '取号失败'],
  ])('fails on %s', async (_name, reveal, clipboard, text) => {
    writeText.mockImplementation(() =>
      clipboard === 'refuse' ? Promise.reject(new DOMException('denied', 'NotAllowedError')) : Promise.resolve(),
    );
    host({ 'api_call POST /calls/reveal': reveal });
    view({ focus: { following: true } });
    await screen.findByText('F7');
    fireEvent.click(within(card('F7')).getByRole('button', { name: '联系货主' }));
    await waitFor(() => expect(banner()).toBe(text));
    expect(document.querySelector('.banner')?.className).toBe('banner bad');
    expect((within(card('F7')).getByRole('button', { name: '联系货主' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('marking and withdrawing from a card', () => {
  const C9 = { id: 9, orderNo: 'C9', status: 'order_invalid_source_pending_review' };
  it.each<[string, Record<string, unknown>, string, string, unknown, HostReply, string]>([
    ['置顶', F7, '置顶', '/orders/7/mark', { pinned: true }, () => ({}), 'banner ok:已置顶'],
    ['取消置顶', { ...F7, pinned: true }, '取消置顶', '/orders/7/mark', { pinned: false }, () => ({}), 'banner ok:已取消置顶'],
    ['锁单', F7, '锁单', '/orders/7/mark', { locked: true }, () => ({}), 'banner ok:已锁单'],
    ['取消锁单', { ...F7, locked: 1 }, '取消锁单', '/orders/7/mark', { locked: false }, () => ({}), 'banner ok:已解锁'],
    ['a refused mark', F7, '锁单', '/orders/7/mark', { locked: true }, () => {
      throw '500:';
    }, 'banner bad:操作失败'],
    ['撤回纠错', C9, '撤回纠错', '/orders/9/invalid-source/cancel', {}, () => ({}), 'banner ok:已撤回纠错'],
    ['a refused withdrawal', C9, '撤回纠错', '/orders/9/invalid-source/cancel', {}, () => {
      throw '409:订单状态已变化，请刷新';
    }, 'banner bad:订单状态已变化，请刷新'],
  ])('%s', async (_name, raw, button, path, body, reply, shown) => {
    const id = Number(raw.id);
    const fake = host(
      { [`api_call POST ${path}`]: reply, [`api_call GET /orders/${id}`]: () => ({ order: raw, followUps: [] }) },
      { following: [raw] },
    );
    view({ focus: { orderId: id } });
    await screen.findByTestId('detail');
    const listLoads = fake.apiCalls('/orders').length;
    fireEvent.click(within(card(String(raw.orderNo))).getByRole('button', { name: button }));
    await waitFor(() => expect(banner()).toBe(shown.slice(shown.indexOf(':') + 1)));
    expect(document.querySelector('.banner')?.className).toBe(shown.slice(0, shown.indexOf(':')));
    expect(fake.apiCalls(path)[0]?.args.body).toEqual(body);
    // Success reloads the list and the open order; a failure leaves both.
    const reloads = shown.startsWith('banner ok') ? 1 : 0;
    await waitFor(() => expect(fake.apiCalls(`/orders/${id}`)).toHaveLength(1 + reloads));
    expect(fake.apiCalls('/orders')).toHaveLength(listLoads + reloads);
  });
});

describe('callbacks falling due while the list is open', () => {
  it('shows 该回访 on the card and counts it on the chip within a second, without a reload', async () => {
    // 2025-05-01 08:59:58 in China; the callback is planned for 09:00.
    vi.useFakeTimers({ now: Date.UTC(2025, 4, 1, 0, 59, 58) });
    const due = { ...F8, nextContactAt: '2025-05-01T09:00:00' };
    const fake = host({}, { following: [F7, due] });
    view({ focus: { following: true } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(within(card('F8')).queryByText('该回访')).toBeNull();
    expect(screen.getByRole('button', { name: '该回访' })).toBeTruthy();
    const loads = fake.apiCalls('/orders').length;

    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(within(card('F8')).getByText('该回访').className).toBe('hint-line warn');
    expect(within(card('F7')).queryByText('该回访')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '该回访 1' }));
    expect(document.querySelectorAll('.order-list .order-card')).toHaveLength(1);
    expect(fake.apiCalls('/orders')).toHaveLength(loads);
  });
});

describe('card dialogs', () => {
  it.each<[string, string, string | null]>([
    ['备注', 'note 7', '备注已保存'],
    ['纠错', 'correction 7 phone_unreachable', null],
  ])('%s opens its dialog; when it is done the list and the open order reload', async (button, shows, notice) => {
    const fake = host();
    view({ focus: { orderId: 7 } });
    await screen.findByTestId('detail');
    const listLoads = fake.apiCalls('/orders').length;
    fireEvent.click(within(card('F7')).getByRole('button', { name: button }));
    expect(screen.getByRole('dialog').textContent).toContain(shows);
    expect(fake.apiCalls('/orders/7')).toHaveLength(1);

    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(banner()).toBe(notice);
    await waitFor(() => expect(fake.apiCalls('/orders/7')).toHaveLength(2));
    expect(fake.apiCalls('/orders')).toHaveLength(listLoads + 1);
  });
});

// Drawing a few dozen cards takes jsdom a while on a busy machine: these wait longer.
describe('keeping the place on a reload', { timeout: 20_000 }, () => {
  // A long "跟单中" list, all of it drawn and scrolled far down; the reload's
  // answer is held back so the list can be looked at the moment it lands.
  const LONG = Array.from({ length: 40 }, (_, i) => ({
    id: 1000 + i,
    orderNo: `L${1000 + i}`,
    status: 'order_following',
    logisticsProgress: i % 2 ? 'lp_loading' : 'lp_in_transit',
  }));
  const cards = () => document.querySelectorAll('.order-list .order-card');
  const listPane = () => document.querySelector('.orders-list-pane') as HTMLElement;

  async function scrolledFarDown() {
    const reloads: ReturnType<typeof deferred<unknown>>[] = [];
    let loads = 0;
    const fake = host({
      'api_call GET /orders': (args) => {
        if (query(args).tab !== 'following') return { items: [P3] };
        if (loads++ === 0) return { items: LONG };
        const answer = deferred<unknown>();
        reloads.push(answer);
        return answer.promise;
      },
    });
    view({ focus: { following: true } });
    await waitFor(() => expect(cards()).toHaveLength(LONG.length), { timeout: 10_000 });
    listPane().scrollTop = 6000;
    return { fake, reloads };
  }

  it.each<[string, () => void]>([
    ['刷新', () => fireEvent.click(screen.getByRole('button', { name: '刷新' }))],
    [
      'a note saved on a card far down',
      () => {
        fireEvent.click(within(card('L1035')).getByRole('button', { name: '备注' }));
        fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'done' }));
      },
    ],
  ])('%s keeps every drawn card, the same card nodes and the scroll', async (_name, action) => {
    const { reloads } = await scrolledFarDown();
    const worked = card('L1035');
    action();
    // While the reload runs the list stays as it was.
    expect(cards()).toHaveLength(LONG.length);
    const changed = { ...LONG[35], statusLabel: '已备注' };
    cardRenders.length = 0;
    // Fresh records, as the backend answers them: equal data, new objects.
    await act(async () =>
      reloads[0]!.resolve({ items: LONG.map((o) => (o.id === 1035 ? changed : { ...o })) }),
    );
    expect(cards()).toHaveLength(LONG.length);
    expect(card('L1035')).toBe(worked);
    expect(listPane().scrollTop).toBe(6000);
    // Only the worked order's card is drawn again.
    expect(new Set(cardRenders)).toEqual(new Set([1035]));
  });

  it('starts another list from the top: a stage chip at once, another tab when its answer lands', async () => {
    await scrolledFarDown();
    fireEvent.click(screen.getByRole('button', { name: '装货 20' }));
    expect(cards()).toHaveLength(20);
    expect(listPane().scrollTop).toBe(0);

    listPane().scrollTop = 3000;
    fireEvent.click(tab('待接单'));
    await screen.findByText('P3');
    expect(listPane().scrollTop).toBe(0);
  });
});
