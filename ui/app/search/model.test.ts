import { describe, expect, it } from 'vitest';
import type { Contact, Lead, LeadChannel } from '../../leads';
import type { Order } from '../../orders';
import {
  classifyQuery,
  contactCalls,
  groupResults,
  hitTarget,
  leadCalls,
  orderCalls,
  searchStatus,
  type CallOutcome,
  type SearchHit,
  type SearchQuery,
} from './model';

// Only the id of a row counts here; the rows' lines are their areas' own.
const order = (id: number) => ({ id }) as Order;
const lead = (id: number) => ({ id }) as Lead;
const contact = (id: number) => ({ id }) as Contact;

describe('what a typed text asks', () => {
  it.each<[string, string, SearchQuery | undefined]>([
    ['nothing', '', undefined],
    ['blanks', '   ', undefined],
    ['a mobile number', '13800138000', { text: '13800138000', phone: '13800138000' }],
    ['a number as written, blanks around', ' 138 0013 8000 ', { text: '138 0013 8000', phone: '13800138000' }],
    ['a number with hyphens', '138-0013-8000', { text: '138-0013-8000', phone: '13800138000' }],
    ['the last four digits', '8000', { text: '8000', phone: '8000' }],
    ['three digits: no phone search', '800', { text: '800', phone: '' }],
    ['twelve digits: an order number, no phone', '261218202201', { text: '261218202201', phone: '' }],
    ['with the country code, 13 digits', '+86 138 0013 8000', { text: '+86 138 0013 8000', phone: '' }],
    ['an order number with letters', 'LC2612182022', { text: 'LC2612182022', phone: '' }],
    ['a name', '张秀英', { text: '张秀英', phone: '' }],
    ['a name with digits', '王师傅8000', { text: '王师傅8000', phone: '' }],
  ])('%s', (_name, input, expected) => {
    expect(classifyQuery(input)).toEqual(expected);
  });
});

describe('the calls a search sends', () => {
  const phone: SearchQuery = { text: '138 0013', phone: '1380013' };
  const name: SearchQuery = { text: 'LC2612', phone: '' };
  const channels: LeadChannel[] = [
    { key: 'live', label: '实时货源' },
    { key: 'a', label: 'A线索' },
    { key: 'a1', label: 'A1货源' },
  ];

  it('asks every order tab but the approvals, with the list search box’s query', () => {
    for (const isManager of [false, true]) {
      expect(orderCalls(phone, isManager).map((c) => [c.place, c.placeLabel, c.query])).toEqual([
        ['pending_accept', '待接单', { tab: 'pending_accept', phone: '1380013', q: '138 0013' }],
        ['following', '跟单中', { tab: 'following', phone: '1380013', q: '138 0013' }],
        ['locked', '锁单中', { tab: 'locked', phone: '1380013', q: '138 0013' }],
        ['pending_review', '我发起的', { tab: 'pending_review', phone: '1380013', q: '138 0013' }],
        ['done', '已完结', { tab: 'done', phone: '1380013', q: '138 0013' }],
      ]);
    }
    // An order number goes as the list sends it: its digits as phone, the text as q.
    expect(orderCalls(name, false)[0]?.query).toEqual({ tab: 'pending_accept', phone: '2612', q: 'LC2612' });
  });

  it.each<[string, SearchQuery, [string, string, Record<string, string>][]]>([
    [
      'a phone number: every channel of the list but the live feed',
      phone,
      [
        ['a', 'A线索', { channel: 'a', scope: 'open', phone: '1380013' }],
        ['a1', 'A1货源', { channel: 'a1', phone: '1380013' }],
      ],
    ],
    ['a text that is no phone number: no lead search', name, []],
  ])('leads for %s', (_name, query, expected) => {
    expect(leadCalls(query, channels).map((c) => [c.place, c.placeLabel, c.query])).toEqual(expected);
  });

  it.each([false, true])('contacts: owners then drivers, the employee’s own (manager %s)', (isManager) => {
    expect(contactCalls(name, isManager).map((c) => [c.placeLabel, c.query])).toEqual([
      ['货主', { kind: 'owner', q: 'LC2612', scope: 'mine' }],
      ['司机', { kind: 'driver', q: 'LC2612', scope: 'mine' }],
    ]);
  });
});

const done = <T,>(items: T[]) => ({ state: 'done' as const, items });
const PENDING = { state: 'pending' as const };
const FAILED = { state: 'failed' as const };

function outcome(area: CallOutcome['area'], place: string, result: CallOutcome['result']): CallOutcome {
  return { area, place, placeLabel: place, query: {}, result } as CallOutcome;
}

type Shown = [area: string, keys: string[], pending: boolean, failed: boolean];

function shown(outcomes: CallOutcome[]): Shown[] {
  return groupResults(outcomes).map((g) => [g.title, g.hits.map((h) => `${h.key}@${h.place}`), g.pending, g.failed]);
}

describe('grouping the answers', () => {
  it.each<[string, CallOutcome[], Shown[]]>([
    [
      'groups in the order 订单, 线索, 通讯录, whatever order the answers came in',
      [
        outcome('contacts', 'owner', done([contact(3)])),
        outcome('leads', 'a', done([lead(2)])),
        outcome('orders', 'following', done([order(1)])),
      ],
      [
        ['订单', ['orders:1@following'], false, false],
        ['线索', ['leads:2@a'], false, false],
        ['通讯录', ['contacts:3@owner'], false, false],
      ],
    ],
    [
      'a locked order, also following, shows once, on the tab asked first',
      [
        outcome('orders', 'following', done([order(7), order(8)])),
        outcome('orders', 'locked', done([order(8), order(9)])),
      ],
      [['订单', ['orders:7@following', 'orders:8@following', 'orders:9@locked'], false, false]],
    ],
    [
      'the same id in two areas is two rows',
      [outcome('orders', 'done', done([order(5)])), outcome('contacts', 'driver', done([contact(5)]))],
      [
        ['订单', ['orders:5@done'], false, false],
        ['通讯录', ['contacts:5@driver'], false, false],
      ],
    ],
    [
      'a failed tab marks its group and keeps what the other tabs found; the other groups are untouched',
      [
        outcome('orders', 'pending_accept', FAILED),
        outcome('orders', 'following', done([order(1)])),
        outcome('contacts', 'owner', done([contact(2)])),
      ],
      [
        ['订单', ['orders:1@following'], false, true],
        ['通讯录', ['contacts:2@owner'], false, false],
      ],
    ],
    [
      'a call still out keeps its group pending, with what has come',
      [outcome('leads', 'a', done([lead(4)])), outcome('leads', 'b', PENDING)],
      [['线索', ['leads:4@a'], true, false]],
    ],
    ['an area not asked has no group', [outcome('orders', 'done', done([]))], [['订单', [], false, false]]],
  ])('%s', (_name, outcomes, expected) => {
    expect(shown(outcomes)).toEqual(expected);
  });

  it.each<[string, CallOutcome[], string]>([
    ['while any call is out', [outcome('orders', 'done', done([order(1)])), outcome('leads', 'a', PENDING)], '查找中…'],
    [
      'all answered, nothing found',
      [outcome('orders', 'done', done([])), outcome('contacts', 'owner', done([]))],
      '没有找到「138 0013」的订单、线索或联系人',
    ],
    // A failure is no proof of nothing: its group says so instead.
    ['nothing found but one area failed', [outcome('orders', 'done', done([])), outcome('leads', 'a', FAILED)], ''],
    ['something found', [outcome('contacts', 'owner', done([contact(1)]))], ''],
  ])('the status line %s', (_name, outcomes, status) => {
    expect(searchStatus('138 0013', groupResults(outcomes))).toBe(status);
  });
});

describe('where a row opens', () => {
  const query: SearchQuery = { text: '1380013', phone: '1380013' };
  const hit = (area: SearchHit['area'], place: string, id: number): SearchHit =>
    groupResults([outcome(area, place, done([{ id } as Order & Lead & Contact]))])[0]!.hits[0]!;

  it.each<[string, SearchHit, ReturnType<typeof hitTarget>]>([
    ['an order, on the tab it was found on', hit('orders', 'done', 12), { kind: 'order', orderId: 12, tab: 'done' }],
    [
      'a lead, in its channel with the phone search applied and the lead selected',
      hit('leads', 'b', 34),
      { kind: 'lead', start: { channel: 'b', scope: 'open', leadId: 34, phone: '1380013' } },
    ],
    ['a contact, opened in the address book', hit('contacts', 'driver', 56), { kind: 'contact', contactId: 56 }],
  ])('%s', (_name, found, target) => {
    expect(hitTarget(found, query)).toEqual(target);
  });
});
