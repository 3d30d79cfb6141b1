import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostArgs } from '../../frame/bridge';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import type { SearchTarget } from './model';
import { QuickSearch, SEARCH_PAUSE_MS } from './QuickSearch';

type Query = Record<string, string>;
type Raw = Record<string, unknown>;

const NUMBER = '13800138000';

// One shipper in every area: an order following (and locked), a lead in B线索, a contact.
const ORDER: Raw = {
  id: 31,
  orderNo: 'LC2605011001',
  status: 'order_following',
  origin: '寿光',
  dest: '北京',
  contactName: '刘建华',
  contactPhone: '138****8000',
  cargoName: '黄瓜',
  freightAmount: 4800,
};
const DONE_ORDER: Raw = { id: 32, orderNo: 'LC2604201002', status: 'order_completed', statusLabel: '已完成', origin: '寿光', dest: '上海' };
const LEAD: Raw = { id: 41, channel: 'b', contactName: '刘建华', statusLabel: '已反馈', origin: '寿光', dest: '北京', cargoName: '黄瓜' };
const CONTACT: Raw = { id: 51, kind: 'owner', name: '刘建华', phone: NUMBER, phoneMasked: '138****8000' };
const CHANNELS = [
  { key: 'b', label: 'B线索' },
  { key: 'a1', label: 'A1货源' },
];

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const pause = () => act(() => vi.advanceTimersByTimeAsync(SEARCH_PAUSE_MS));

/** The three areas answering from the tables given, keyed by tab, channel and kind. */
function areasHost(
  found: { orders?: Record<string, Raw[]>; leads?: Record<string, Raw[]>; contacts?: Record<string, Raw[]> },
  replies: Record<string, HostReply> = {},
) {
  const q = (args: HostArgs) => args.query as Query;
  return installFakeHost({
    'api_call GET /orders': (args) => ({ items: found.orders?.[q(args).tab!] ?? [] }),
    'api_call GET /leads': (args) => ({
      channels: CHANNELS,
      items: q(args).phone ? (found.leads?.[q(args).channel!] ?? []) : [],
    }),
    'api_call GET /contacts': (args) => ({ items: found.contacts?.[q(args).kind!] ?? [] }),
    ...replies,
  });
}

const EVERYWHERE = {
  orders: { following: [ORDER], locked: [ORDER], done: [DONE_ORDER] },
  leads: { b: [LEAD] },
  contacts: { owner: [CONTACT] },
};

function open(props: { isManager?: boolean } = {}) {
  const onOpen = vi.fn<(target: SearchTarget) => void>();
  const onClose = vi.fn();
  render(<QuickSearch isManager={props.isManager ?? false} onOpen={onOpen} onClose={onClose} />);
  const field = screen.getByRole('combobox', { name: '电话、单号或姓名' });
  return { onOpen, onClose, field };
}

const type = (field: HTMLElement, text: string) => fireEvent.change(field, { target: { value: text } });
const press = (field: HTMLElement, key: string) => fireEvent.keyDown(field, { key });
const status = () => screen.getByRole('status').textContent;

/** The groups as drawn: title, then each row's first line; a failure as its text. */
function drawn(): string[][] {
  const list = screen.queryByRole('listbox');
  if (!list) return [];
  return within(list)
    .getAllByRole('group')
    .map((g) => [
      g.querySelector('.quick-search-group')!.textContent!,
      ...[...g.querySelectorAll('.banner.bad')].map((b) => b.textContent!),
      ...within(g)
        .queryAllByRole('option')
        .map((o) => o.querySelector('.row')!.textContent!),
    ]);
}

const marked = () => screen.getAllByRole('option').find((o) => o.getAttribute('aria-selected') === 'true')?.id;

describe('quick search', () => {
  it('asks every area at once after a pause in typing, and draws 订单 / 线索 / 通讯录 as the lists draw them', async () => {
    const held = deferred();
    const host = areasHost(EVERYWHERE, {});
    const answer = host.replies['api_call GET /orders']!;
    host.replies['api_call GET /orders'] = async (args) => {
      await held.promise;
      return answer(args);
    };
    const { field } = open();
    await settle();
    // The channel list is asked as the dialog opens.
    expect(host.apiCalls('/leads').map((c) => c.args.query)).toEqual([{ channel: 'a', scope: 'holding' }]);

    type(field, ` ${NUMBER} `);
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_PAUSE_MS - 1));
    expect(host.apiCalls('/orders')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    // Every call is out while the orders have not answered: none waits for another.
    expect(host.apiCalls('/orders').map((c) => c.args.query)).toEqual(
      ['pending_accept', 'following', 'locked', 'pending_review', 'done'].map((tab) => ({ tab, phone: NUMBER, q: NUMBER })),
    );
    expect(host.apiCalls('/leads').slice(1).map((c) => c.args.query)).toEqual([
      { channel: 'b', scope: 'open', phone: NUMBER },
      { channel: 'a1', phone: NUMBER },
    ]);
    expect(host.apiCalls('/contacts').map((c) => c.args.query)).toEqual([
      { kind: 'owner', q: NUMBER, scope: 'mine' },
      { kind: 'driver', q: NUMBER, scope: 'mine' },
    ]);
    expect(status()).toBe('查找中…');
    expect(drawn()).toEqual([
      ['线索', '刘建华B线索已反馈'],
      ['通讯录', '刘建华货主'],
    ]);

    held.resolve(undefined);
    await settle();
    expect(status()).toBe('');
    // The locked order is also following: it shows once.
    expect(drawn()).toEqual([
      ['订单', '寿光 → 北京跟单中找车', '寿光 → 上海已完结已完成'],
      ['线索', '刘建华B线索已反馈'],
      ['通讯录', '刘建华货主'],
    ]);
    const rows = screen.getAllByRole('option');
    expect(within(rows[0]!).getByText('LC2605011001 · ¥4,800')).toBeTruthy();
    // Masked stays masked: the contact's number as its list shows it, and nothing revealed.
    expect(within(rows[3]!).getByText('138****8000')).toBeTruthy();
    expect(screen.getByRole('listbox').textContent).not.toContain(NUMBER);
    expect(host.calls.filter((c) => /reveal|dial/.test(String(c.args.path)))).toEqual([]);
    // The approvals tab lists no orders; a manager's search leaves it out too.
    expect(host.apiCalls('/reviews/pending')).toHaveLength(0);
  });

  it('drops the answers of an older search, and the pause never runs a search Enter already ran', async () => {
    const first = deferred();
    const host = areasHost({ contacts: { owner: [CONTACT] } });
    const contacts = host.replies['api_call GET /contacts']!;
    host.replies['api_call GET /contacts'] = async (args) => {
      if ((args.query as Query).q === '刘') {
        await first.promise;
        return { items: [{ ...CONTACT, id: 52, name: '刘旧' }] };
      }
      return contacts(args);
    };
    const { field } = open();
    type(field, '刘');
    await pause();
    type(field, '刘建华');
    press(field, 'Enter');
    await settle();
    first.resolve(undefined);
    await settle();
    expect(drawn()).toEqual([['通讯录', '刘建华货主']]);
    const sent = host.apiCalls('/contacts').length;
    await pause();
    expect(host.apiCalls('/contacts')).toHaveLength(sent);
  });

  it('a failing area says so in its group only; the others still show', async () => {
    areasHost(EVERYWHERE, {
      'api_call GET /orders': (args) => {
        if ((args.query as Query).tab === 'done') throw '500:服务器出错';
        return { items: (args.query as Query).tab === 'following' ? [ORDER] : [] };
      },
      'api_call GET /contacts': () => {
        throw '0:无应答';
      },
    });
    const { field } = open();
    type(field, NUMBER);
    press(field, 'Enter');
    await settle();
    expect(drawn()).toEqual([
      ['订单', '订单查询失败', '寿光 → 北京跟单中找车'],
      ['线索', '刘建华B线索已反馈'],
      ['通讯录', '通讯录查询失败'],
    ]);
    expect(status()).toBe('');
  });

  it('a failed channel list fails the leads group, and is asked again by the next search', async () => {
    let listFails = true;
    const host = areasHost(EVERYWHERE, {
      'api_call GET /leads': (args) => {
        const query = args.query as Query;
        if (!query.phone && listFails) throw '0:无应答';
        return { channels: CHANNELS, items: query.phone && query.channel === 'b' ? [LEAD] : [] };
      },
    });
    const { field } = open();
    type(field, NUMBER);
    press(field, 'Enter');
    await settle();
    expect(drawn().map((g) => g.slice(0, 2))).toContainEqual(['线索', '线索查询失败']);
    listFails = false;
    type(field, NUMBER.slice(0, 7));
    press(field, 'Enter');
    await settle();
    expect(drawn()).toContainEqual(['线索', '刘建华B线索已反馈']);
    expect(host.apiCalls('/leads').filter((c) => !(c.args.query as Query).phone)).toHaveLength(2);
  });

  it('a name asks no lead channel; nothing found reads 没有找到「…」', async () => {
    const host = areasHost({});
    const { field } = open();
    type(field, '  王五 ');
    press(field, 'Enter');
    await settle();
    expect(host.apiCalls('/leads').filter((c) => (c.args.query as Query).phone)).toHaveLength(0);
    expect(host.apiCalls('/orders')[0]?.args.query).toEqual({ tab: 'pending_accept', q: '王五' });
    expect(status()).toBe('没有找到「王五」的订单、线索或联系人');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('the arrows mark the rows in turn and Enter opens the one marked, each where it lives', async () => {
    areasHost(EVERYWHERE);
    const { field, onOpen } = open();
    type(field, NUMBER);
    press(field, 'Enter');
    await settle();
    const ids = screen.getAllByRole('option').map((o) => o.id);
    expect(field.getAttribute('aria-activedescendant')).toBe(ids[0]);
    expect(marked()).toBe(ids[0]);
    press(field, 'ArrowUp');
    expect(marked()).toBe(ids[3]);
    press(field, 'ArrowDown');
    press(field, 'ArrowDown');
    press(field, 'ArrowDown');
    expect(field.getAttribute('aria-activedescendant')).toBe(ids[2]);
    press(field, 'Enter');
    expect(onOpen).toHaveBeenLastCalledWith({
      kind: 'lead',
      start: { channel: 'b', scope: 'open', leadId: 41, phone: NUMBER },
    });
    press(field, 'ArrowUp');
    press(field, 'Enter');
    expect(onOpen).toHaveBeenLastCalledWith({ kind: 'order', orderId: 32, tab: 'done' });
    fireEvent.click(screen.getAllByRole('option')[3]!);
    expect(onOpen).toHaveBeenLastCalledWith({ kind: 'contact', contactId: 51 });
    fireEvent.click(screen.getAllByRole('option')[0]!);
    expect(onOpen).toHaveBeenLastCalledWith({ kind: 'order', orderId: 31, tab: 'following' });
  });

  it('takes the focus into its field, keeps Tab inside, closes on Escape and gives the focus back', async () => {
    areasHost({});
    const opener = document.createElement('button');
    document.body.appendChild(opener);
    opener.focus();
    const onClose = vi.fn();
    const view = render(<QuickSearch isManager={false} onOpen={() => {}} onClose={onClose} />);
    const field = screen.getByRole('combobox');
    expect(document.activeElement).toBe(field);
    // Tab from the last control goes round to the first, and back.
    fireEvent.keyDown(field, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '关闭' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
    view.unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});
