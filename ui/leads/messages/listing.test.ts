import { describe, expect, it } from 'vitest';
import {
  callActions,
  callDetailLine,
  callDetailRows,
  callName,
  callRowLines,
  callScopeSent,
  noticeDetailLine,
  noticeRowMeta,
  noticeTitle,
  notificationActions,
  notificationDetailLine,
  notificationTag,
  notificationTitle,
  popupButtonText,
  popupMetaLine,
  popupTitle,
  visibleCalls,
  type PartyFilter,
} from './listing';
import {
  readCallLog,
  readCallLogs,
  readNotice,
  readNotices,
  readNotification,
  readNotifications,
  readPhoneDigits,
  readPopupNotices,
  type CallLog,
  type Notice,
  type NotificationItem,
} from './model';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every row must hold in both. Backend times are China wall-clock texts and
// are shown as they come, cut to the minute.

function notification(raw: Record<string, unknown>): NotificationItem {
  const item = readNotification({ id: 1, ...raw });
  if (!item) throw new Error('fixture is no notification');
  return item;
}

function notice(raw: Record<string, unknown>): Notice {
  const item = readNotice({ id: 1, kind: 'announce', ...raw });
  if (!item) throw new Error('fixture is no notice');
  return item;
}

function call(raw: Record<string, unknown>): CallLog {
  const item = readCallLog({ id: 1, ...raw });
  if (!item) throw new Error('fixture is no call');
  return item;
}

describe('reading the answers', () => {
  it('reads notifications with their fallbacks and drops rows without an id above 0', () => {
    const items = readNotifications({
      items: [
        { id: '4', title: 7, refId: '12', isRead: '1', createdAt: '2026-05-01T08:30:15.123Z' },
        { id: 0, title: 'x' },
        { id: -3 },
        { title: 'no id' },
        'junk',
      ],
    });
    expect(items).toEqual([
      {
        id: 4,
        title: '',
        body: '',
        category: '',
        categoryLabel: '提醒',
        refType: '',
        refId: 12,
        isRead: true,
        createdAt: '2026-05-01T08:30:15.123Z',
        kind: 'system',
      },
    ]);
    expect(readNotifications({ items: 'none' })).toEqual([]);
    expect(readNotifications(null)).toEqual([]);
  });

  it('reads call logs: yes/no fields only for the boolean true', () => {
    expect(readCallLogs({ items: [{ id: 3, orderId: '9', canRedial: 1, canOpen: 'true' }, { id: 'x' }] })).toEqual([
      {
        id: 3,
        party: '',
        phoneMasked: '',
        displayName: '',
        employeeName: '',
        createdAt: '',
        orderNo: '',
        origin: '',
        dest: '',
        orderId: 9,
        canRedial: false,
        canOpen: false,
      },
    ]);
    expect(call({ canRedial: true, canOpen: true })).toMatchObject({ canRedial: true, canOpen: true });
  });

  it.each<[string, unknown, string]>([
    ['digits kept', { phone: '138-0013 8000' }, '13800138000'],
    ['a number is no text', { phone: 13800138000 }, ''],
    ['none', {}, ''],
    ['no object', 'x', ''],
  ])('phone answer: %s', (_name, answer, digits) => {
    expect(readPhoneDigits(answer)).toBe(digits);
  });
});

describe('announcements: seen for the pop-up and for the message center', () => {
  // The pop-up skips true and the number 1; the message center counts only true as seen.
  it.each<[unknown, boolean, boolean]>([
    [true, false, true],
    [1, false, false],
    ['1', true, false],
    ['true', true, false],
    [false, true, false],
    [0, true, false],
    [undefined, true, false],
  ])('seen %j: in the pop-up %s, seen in the message center %s', (seen, inPopup, seenInCenter) => {
    const answer = { items: [{ id: 5, kind: 'announce', title: '放假', seen }] };
    expect(readPopupNotices(answer).map((n) => n.id)).toEqual(inPopup ? [5] : []);
    expect(readNotices(answer)[0]?.seen).toBe(seenInCenter);
  });

  it('the pop-up keeps only announcements with an id, in the given order', () => {
    const answer = {
      items: [
        { id: 3, kind: 'announce', title: '三', body: 'b', publishedAt: '2026-05-01 09:00:00', authorName: '行政' },
        { id: 4, kind: 'system', title: '系统' },
        { id: 0, kind: 'announce' },
        { id: 1, kind: 'announce', title: '一' },
      ],
    };
    expect(readPopupNotices(answer)).toEqual([
      { id: 3, title: '三', body: 'b', publishedAt: '2026-05-01 09:00:00', authorName: '行政' },
      { id: 1, title: '一', body: '', publishedAt: '', authorName: '' },
    ]);
    // The message center lists every kind.
    expect(readNotices(answer).map((n) => n.id)).toEqual([3, 4, 1]);
  });
});

describe('notification buttons', () => {
  it.each<[string, Record<string, unknown>, string[]]>([
    ['an order with its id', { refType: 'order', refId: 7 }, ['打开订单']],
    ['an order without an id', { refType: 'order', refId: 0 }, []],
    ['an order id given as text', { refType: 'order_accept', refId: '8' }, ['打开订单']],
    ['a review', { refType: 'review', refId: 0 }, ['去审批']],
    ['a review with an id', { refType: 'deal_review', refId: 9 }, ['去审批']],
    ['both order and review', { refType: 'order_review', refId: 3 }, ['打开订单', '去审批']],
    ['both, without an id', { refType: 'order_review' }, ['去审批']],
    ['a lead going back to the pool', { category: 'shipper_reclaim' }, ['去跟进']],
    ['reclaim about an order', { category: 'shipper_reclaim', refType: 'order', refId: 2 }, ['打开订单', '去跟进']],
    ['another category', { category: 'shipper', refType: 'lead', refId: 4 }, []],
  ])('%s', (_name, raw, labels) => {
    expect(notificationActions(notification(raw)).map((a) => a.label)).toEqual(labels);
  });
});

describe('notification texts', () => {
  it.each<[string, Record<string, unknown>, { text: string; className: string }]>([
    ['unread', { isRead: false, kind: 'todo' }, { text: '未读', className: 'tag bad' }],
    ['read to-do', { isRead: true, kind: 'todo' }, { text: '待办', className: 'tag' }],
    ['read alert', { isRead: 1, kind: 'alert' }, { text: '提醒', className: 'tag' }],
    ['read without kind', { isRead: 'true' }, { text: '通知', className: 'tag' }],
    ['read of another kind', { isRead: true, kind: 'promo' }, { text: '通知', className: 'tag' }],
  ])('the tag of a %s notification', (_name, raw, tag) => {
    expect(notificationTag(notification(raw))).toEqual(tag);
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['with title and label', { title: '新订单', categoryLabel: '订单', kind: 'todo' }, '新订单', '订单 · 待办'],
    ['without title', { categoryLabel: '审批' }, '审批', '审批 · 通知'],
    ['without either', { kind: 'alert' }, '提醒', '提醒 · 提醒'],
  ])('title and detail line %s', (_name, raw, title, line) => {
    const item = notification(raw);
    expect([notificationTitle(item), notificationDetailLine(item)]).toEqual([title, line]);
  });
});

describe('announcement texts', () => {
  it.each<[string, Record<string, unknown>, string, string, string]>([
    [
      'unread announcement',
      { title: '五一放假', authorName: '行政部', publishedAt: '2026-04-28T18:05:09.5Z' },
      '五一放假',
      '行政部 2026-04-28 18:05 · 未读',
      '公告 · 行政部 · 2026-04-28 18:05',
    ],
    [
      'seen system message',
      { kind: 'system', seen: true, authorName: '系统', publishedAt: '2026-05-01 07:05:09' },
      '公告',
      '系统 2026-05-01 07:05',
      '系统消息 · 系统 · 2026-05-01 07:05',
    ],
    ['no author, no time', { seen: true, title: 'x' }, 'x', '', '公告'],
    ['no author, unread', { publishedAt: '2026-05-01 07:05:09' }, '公告', '2026-05-01 07:05 · 未读', '公告 · 2026-05-01 07:05'],
  ])('%s', (_name, raw, title, rowMeta, detailLine) => {
    const n = notice(raw);
    expect([noticeTitle(n), noticeRowMeta(n), noticeDetailLine(n)]).toEqual([title, rowMeta, detailLine]);
  });
});

describe('call texts', () => {
  const FULL = {
    party: 'driver',
    phoneMasked: '138****8000',
    displayName: '王师傅',
    employeeName: '李娜',
    orderNo: 'F20260501',
    origin: '济南',
    dest: '上海',
    createdAt: '2026-05-01T08:30:15Z',
  };

  it.each<[string, Record<string, unknown>, string, { who: string; what: string }]>([
    ['everything known', FULL, '王师傅', { who: '138****8000 · 李娜', what: 'F20260501 · 济南 → 上海 · 2026-05-01 08:30' }],
    ['nothing known', { party: '' }, '未知联系人', { who: '', what: '' }],
    [
      'one end of the route missing',
      { ...FULL, dest: '', employeeName: '' },
      '王师傅',
      { who: '138****8000', what: 'F20260501 · 2026-05-01 08:30' },
    ],
    ['only the employee and time', { employeeName: '李娜', createdAt: '2026-05-01 08:30:00' }, '未知联系人', {
      who: '李娜',
      what: '2026-05-01 08:30',
    }],
  ])('row of a call with %s', (_name, raw, name, lines) => {
    const c = call(raw);
    expect(callName(c)).toBe(name);
    expect(callRowLines(c)).toEqual(lines);
  });

  it.each<[string, Record<string, unknown>, string, [string, string][]]>([
    ['everything known', FULL, '司机 · 2026-05-01 08:30', [
      ['号码', '138****8000'],
      ['员工', '李娜'],
      ['订单', 'F20260501'],
      ['线路', '济南 → 上海'],
    ]],
    ['nothing known', { party: 'shipper' }, '货主', [
      ['号码', '—'],
      ['员工', '—'],
      ['订单', '—'],
      ['线路', '—'],
    ]],
    ['only the start', { origin: '济南', party: 'consignee' }, '货主', [
      ['号码', '—'],
      ['员工', '—'],
      ['订单', '—'],
      ['线路', '济南 → —'],
    ]],
    ['only the end', { dest: '上海', createdAt: '2026-05-01 23:59:59' }, '货主 · 2026-05-01 23:59', [
      ['号码', '—'],
      ['员工', '—'],
      ['订单', '—'],
      ['线路', '— → 上海'],
    ]],
  ])('detail of a call with %s', (_name, raw, line, rows) => {
    const c = call(raw);
    expect(callDetailLine(c)).toBe(line);
    expect(callDetailRows(c)).toEqual(rows);
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ['redial and order', { canRedial: true, canOpen: true, orderId: 5 }, ['复制号码', '打开订单']],
    ['an order that cannot be opened', { canOpen: false, orderId: 5 }, []],
    ['an openable call without order', { canOpen: true, orderId: 0 }, []],
    ['redial only', { canRedial: true }, ['复制号码']],
  ])('buttons: %s', (_name, raw, labels) => {
    expect(callActions(call(raw)).map((a) => a.label)).toEqual(labels);
  });
});

describe('the party filter', () => {
  const CALLS = ['driver', 'shipper', '', 'consignee', 'Driver'].map((party, i) => call({ id: i + 1, party }));

  it.each<[PartyFilter, number[]]>([
    ['', [1, 2, 3, 4, 5]],
    // Every call shown as 货主 is kept: everything but `driver`.
    ['shipper', [2, 3, 4, 5]],
    ['driver', [1]],
  ])('%j keeps %j', (party, ids) => {
    expect(visibleCalls(CALLS, party).map((c) => c.id)).toEqual(ids);
  });

  it('all calls are the loaded list itself', () => {
    expect(visibleCalls(CALLS, '')).toBe(CALLS);
  });

  it.each<[boolean, 'mine' | 'team', string]>([
    [true, 'team', 'team'],
    [true, 'mine', 'mine'],
    [false, 'team', 'mine'],
  ])('a manager %s asking for %s gets %s', (isManager, scope, sent) => {
    expect(callScopeSent(isManager, scope)).toBe(sent);
  });
});

describe('the pop-up texts', () => {
  it.each<[number, boolean, string, string]>([
    [3, false, '公告 1/3', '下一条'],
    [2, false, '公告 1/2', '下一条'],
    [1, false, '公告', '知道了'],
    [2, true, '公告 1/2', '提交中'],
    [1, true, '公告', '提交中'],
  ])('%i left, marking %s: %s with %s', (remaining, marking, title, button) => {
    expect([popupTitle(remaining), popupButtonText(remaining, marking)]).toEqual([title, button]);
  });

  it.each<[Record<string, string>, string]>([
    [{ publishedAt: '2026-05-01T09:00:00.000Z', authorName: '行政部' }, '2026-05-01 09:00 · 行政部'],
    [{ publishedAt: '2026-05-01 09:00:00' }, '2026-05-01 09:00'],
    [{ authorName: '行政部' }, '行政部'],
    [{}, ''],
  ])('meta line of %j', (raw, line) => {
    const [n] = readPopupNotices({ items: [{ id: 1, kind: 'announce', ...raw }] });
    expect(popupMetaLine(n!)).toBe(line);
  });
});
