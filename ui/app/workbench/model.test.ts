import { describe, expect, it } from 'vitest';
import { normalizeReviewItems } from '../../orders';
import {
  approvalTodos,
  homeMoreText,
  laneCount,
  laneItems,
  laneMore,
  readTodos,
  readWorkDone,
  todoLine,
  todoTag,
  todoTarget,
  type TodoTarget,
} from './model';

// No row here depends on the time or the machine's zone.

/** The one to-do a backend item becomes. */
function todo(raw: Record<string, unknown>) {
  const item = readTodos({ items: [raw] }).items[0];
  if (!item) throw new Error('fixture is no to-do');
  return item;
}

describe('work done', () => {
  const ZERO = { leads: 0, deals: 0, corrections: 0, total: 0 };

  it('reads each period, a missing one as zeros', () => {
    const done = readWorkDone({ today: { leads: 3, deals: '2', corrections: 1, total: 6 }, week: null });
    expect(done).toEqual({
      today: { leads: 3, deals: 2, corrections: 1, total: 6 },
      week: ZERO,
      month: ZERO,
      year: ZERO,
    });
  });

  it('reads an answer that is no object as zeros everywhere', () => {
    expect(readWorkDone([1, 2])).toEqual({ today: ZERO, week: ZERO, month: ZERO, year: ZERO });
  });
});

describe('the to-do answer', () => {
  it('drops items without an id and keeps the backend order', () => {
    const items = [{ id: 'lead-1' }, { id: '' }, { title: 'x' }, { id: 7 }, null, { id: 'order-2' }];
    const todos = readTodos({ items });
    expect(todos.items.map((i) => i.id)).toEqual(['lead-1', 'order-2']);
  });

  it.each<[string, Record<string, unknown>, string, number]>([
    ['named lane wins over the prefix', { id: 'order-3', lane: 'contact' }, 'contact', 3],
    ['review lane', { id: 'review-4', lane: 'review' }, 'review', 4],
    ['unknown lane falls back to the prefix', { id: 'booked-12', lane: 'x' }, 'lead', 12],
    ['hold- prefix', { id: 'hold-2' }, 'lead', 2],
    ['contact- prefix', { id: 'contact-21' }, 'contact', 21],
    ['appt- without refId', { id: 'appt-9' }, 'contact', 0],
    ['appt- with refId', { id: 'appt-9', refId: 21 }, 'contact', 21],
    ['claim- without refId', { id: 'claim-5', refId: 0 }, 'lead', 0],
    ['refId above 0 wins over the id', { id: 'order-31', refId: '40' }, 'other', 40],
    ['negative refId reads the id', { id: 'order-31', refId: -2 }, 'other', 31],
    ['no hyphen: the whole id', { id: '42' }, 'other', 42],
    ['no hyphen, not a number', { id: 'memo' }, 'other', 0],
    ['no number after the first hyphen', { id: 'order-3-4' }, 'other', 0],
  ])('lane and reference of an item: %s', (_name, raw, lane, ref) => {
    const item = todo(raw);
    expect([item.lane, item.ref]).toEqual([lane, ref]);
  });

  it.each<[string, Record<string, unknown>, { lead: number; contact: number; other: number }]>([
    [
      'a count below the listed items is raised to them',
      { leadCount: 1, items: [{ id: 'lead-1' }, { id: 'lead-2' }, { id: 'booked-3' }] },
      { lead: 3, contact: 0, other: 0 },
    ],
    [
      'counts above the listed items stand',
      { leadCount: 7, contactCount: '4', otherCount: 2, items: [{ id: 'lead-1' }, { id: 'appt-2' }] },
      { lead: 7, contact: 4, other: 2 },
    ],
    ['no counts: the listed items', { items: [{ id: 'order-1' }, { id: 'x' }] }, { lead: 0, contact: 0, other: 2 }],
  ])('counts: %s', (_name, raw, counts) => {
    expect(readTodos(raw).counts).toEqual(counts);
  });

  it('reads the tile badges and survives an answer that is no object', () => {
    expect(readTodos({ leadBadge: '5', contactBadge: 120 })).toMatchObject({ leadBadge: 5, contactBadge: 120 });
    expect(readTodos('oops')).toEqual({
      items: [],
      leadBadge: 0,
      contactBadge: 0,
      counts: { lead: 0, contact: 0, other: 0 },
    });
  });
});

describe('approvals as to-dos', () => {
  const approvals = approvalTodos(
    normalizeReviewItems([
      { id: 5, reviewType: 'deal', orderNo: 'D-1', employeeName: '王五', summary: '运费 3200' },
      { id: 6, reviewType: '', orderNo: '' },
    ]),
  );

  it('become review-lane items with their tag, title and detail', () => {
    expect(approvals).toEqual([
      {
        id: 'review-5',
        lane: 'review',
        channel: '',
        ref: 5,
        tag: '成交',
        title: 'D-1',
        detail: '王五 · 运费 3200',
        whenText: '',
      },
      { id: 'review-6', lane: 'review', channel: '', ref: 6, tag: '纠错', title: '#6', detail: ' · ', whenText: '' },
    ]);
  });

  it('fill the review lane and its count, and open the approvals', () => {
    const todos = readTodos({ items: [{ id: 'lead-1' }] });
    expect(laneItems(todos, approvals, 'review')).toBe(approvals);
    expect(laneCount(todos, approvals, 'review')).toBe(2);
    expect(todoTarget(approvals[0]!)).toEqual({ kind: 'reviews' });
  });
});

describe('the rest of a lane', () => {
  it.each<[string, number, number, string | null]>([
    ['nothing listed', 0, 0, null],
    ['two listed, no more', 2, 2, null],
    ['three listed, count raised to them', 3, 3, '查看全部'],
    ['two listed of seven', 2, 7, '查看全部 · 还有 5 条'],
    ['none listed of four', 0, 4, '查看全部 · 还有 4 条'],
  ])('home card: %s', (_name, listed, count, text) => {
    expect(homeMoreText(listed, count)).toBe(text);
  });

  it.each<[string, Parameters<typeof laneMore>, ReturnType<typeof laneMore>]>([
    ['lead lane opens the leads page', ['lead', 2, 7], { text: '还有 5 条，打开对应页面', page: 'leads' }],
    [
      'contact lane opens the contacts page',
      ['contact', 1, 3],
      { text: '还有 2 条，打开对应页面', page: 'contacts' },
    ],
    ['everything listed', ['lead', 3, 3], null],
    ['other lane has no page', ['other', 0, 5], null],
    ['review lane lists all approvals', ['review', 1, 9], null],
  ])('lane page: %s', (_name, args, more) => {
    expect(laneMore(...args)).toEqual(more);
  });
});

describe('a to-do row', () => {
  it.each<[string, string, { text: string; className: string }]>([
    ['no tag', '', { text: '待办', className: 'tag' }],
    ['about to happen', '即将回池', { text: '即将回池', className: 'tag warn' }],
    ['anything else', '已预约', { text: '已预约', className: 'tag' }],
  ])('tag: %s', (_name, tag, shown) => {
    expect(todoTag(tag)).toEqual(shown);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['detail and time', { detail: '张三 · 济南', whenText: '明天 09:00' }, '张三 · 济南 · 明天 09:00'],
    ['no time: no separator', { detail: '张三' }, '张三'],
    ['neither', {}, ''],
  ])('muted line: %s', (_name, raw, line) => {
    expect(todoLine(todo({ id: 'lead-1', ...raw }))).toBe(line);
  });
});

describe('opening a to-do', () => {
  it.each<[string, Record<string, unknown>, TodoTarget]>([
    [
      'returning lead, channel outside b to e',
      { id: 'return-88', channel: 'x' },
      { kind: 'leads', start: { channel: 'a', scope: 'returning', leadId: 88 } },
    ],
    [
      'booked lead keeps its channel',
      { id: 'booked-12', channel: 'c' },
      { kind: 'leads', start: { channel: 'c', scope: 'followed', leadId: 12 } },
    ],
    [
      'held lead',
      { id: 'hold-3', channel: 'e' },
      { kind: 'leads', start: { channel: 'e', scope: 'holding', leadId: 3 } },
    ],
    [
      'lead without a number',
      { id: 'lead-x', channel: 'b' },
      { kind: 'leads', start: { channel: 'b', scope: 'open' } },
    ],
    [
      'claim without refId: the pool, no focus',
      { id: 'claim-5', refId: 0 },
      { kind: 'leads', start: { channel: 'a1', scope: 'open' } },
    ],
    [
      'claim with refId: the pool, focused',
      { id: 'claim-5', refId: 9, channel: 'b' },
      { kind: 'leads', start: { channel: 'a1', scope: 'open', focusId: 9 } },
    ],
    ['appointment with refId: that contact', { id: 'appt-7', refId: 21 }, { kind: 'contact', contactId: 21 }],
    ['appointment without refId: no focus', { id: 'appt-7' }, { kind: 'contact' }],
    ['other lane with a number: that order', { id: 'order-31' }, { kind: 'order', orderId: 31 }],
    ['other lane without a number after the hyphen', { id: 'order-x' }, { kind: 'following' }],
    ['id without a hyphen: that order', { id: '42' }, { kind: 'order', orderId: 42 }],
    ['review lane', { id: 'review-3', lane: 'review' }, { kind: 'reviews' }],
  ])('%s', (_name, raw, target) => {
    expect(todoTarget(todo(raw))).toEqual(target);
  });
});
