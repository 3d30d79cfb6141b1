import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostArgs } from '../../frame/bridge';
import { FIRST_ROWS, STEP_MS } from '../../frame/progressive';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { MessagesView } from './MessagesView';

// npm test runs this file under two machine zones (UTC and America/New_York);
// the times shown are the backend's China wall-clock texts, cut to the minute,
// in both. The clock is fake throughout; answers are flushed by advancing it.

const HOSTILE = '<img src=x onerror="alert(1)">';
const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const button = (name: string) => screen.getByRole('button', { name });
const queryButton = (name: string) => screen.queryByRole('button', { name });

let clipboard: { writeText: ReturnType<typeof vi.fn> };

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
  clipboard = { writeText: vi.fn(async () => {}) };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const NOTIFICATIONS = [
  {
    id: 1,
    title: '新订单待接',
    body: '济南 → 上海\n今天装货',
    categoryLabel: '订单',
    refType: 'order',
    refId: 7,
    isRead: false,
    kind: 'todo',
    createdAt: '2026-05-01T08:30:15.123Z',
  },
  { id: 2, title: '', categoryLabel: '审批', refType: 'deal_review', isRead: true, kind: 'alert' },
  { id: 3, title: '线索要回池', category: 'shipper_reclaim', isRead: true },
];

function view(replies: Record<string, HostReply>, isManager = false) {
  const host = installFakeHost({
    'api_call GET /notifications': () => ({ items: NOTIFICATIONS }),
    device_profile: () => ({ id: 'dev-1', name: 'Mac' }),
    ...replies,
  });
  const actions = { onOpenOrder: vi.fn(), onOpenReviews: vi.fn(), onOpenLeads: vi.fn() };
  render(<MessagesView isManager={isManager} {...actions} />);
  return { host, ...actions };
}

/** Each row's title, its tag and "(active)" for the selected one. */
function rows(): string[] {
  return Array.from(document.querySelectorAll('.message-row')).map((row) => {
    const title = row.querySelector('.card-title')?.textContent ?? '';
    const tag = row.querySelector('.tag')?.textContent ?? '';
    return `${title}|${tag}${row.classList.contains('active') ? ' (active)' : ''}`;
  });
}

function row(title: string): HTMLElement {
  const found = Array.from(document.querySelectorAll<HTMLElement>('.message-row')).find(
    (r) => r.querySelector('.card-title')?.textContent === title,
  );
  if (!found) throw new Error(`no row ${title}`);
  return found;
}

const banners = () => Array.from(document.querySelectorAll('.banner')).map((b) => `${b.className}:${b.textContent}`);
const detail = () => document.querySelectorAll('.split > .pane')[1] as HTMLElement;
const listEmpty = () => document.querySelector('.split > .pane:first-child .empty')?.textContent ?? null;
/** Lets the progressive list take all its steps (each step renders once its act is over). */
async function drawAll() {
  for (let i = 0; i < 5; i++) await advance(STEP_MS);
}

describe('notifications', () => {
  it('lists them, and selecting an unread one marks it read once', async () => {
    const { host, onOpenOrder } = view({ 'api_call POST /notifications/1/read': () => ({}) });
    expect(listEmpty()).toBe('加载中…');
    await advance();
    expect(host.apiCalls('/notifications')[0]?.args).toMatchObject({ method: 'GET', query: { limit: '80' } });
    expect(rows()).toEqual(['新订单待接|未读', '审批|提醒', '线索要回池|通知']);
    expect(row('新订单待接').querySelector('.tag')?.className).toBe('tag bad');
    expect(row('新订单待接').querySelector('.meta')?.textContent).toBe('2026-05-01 08:30');
    expect(detail().textContent).toBe('选择一条通知');

    fireEvent.click(row('新订单待接'));
    fireEvent.click(row('新订单待接'));
    await advance();
    expect(host.apiCalls('/notifications/1/read')).toHaveLength(1);
    expect(host.apiCalls('/notifications/1/read')[0]?.args.body).toEqual({});
    expect(rows()[0]).toBe('新订单待接|待办 (active)');
    expect(detail().querySelector('.meta')?.textContent).toBe('订单 · 待办');
    // Line breaks of the body are kept for the style sheet to show.
    expect(detail().querySelector('.message-body')?.textContent).toBe('济南 → 上海\n今天装货');
    fireEvent.click(within(detail()).getByRole('button', { name: '打开订单' }));
    expect(onOpenOrder.mock.calls).toEqual([[7]]);
    expect(within(detail()).queryByRole('button', { name: '去审批' })).toBeNull();

    // A read one is selected from its title, the keyboard's way in, and sends nothing.
    const title = within(row('审批')).getByRole('button', { name: '审批', pressed: false });
    fireEvent.click(title);
    expect(title.getAttribute('aria-pressed')).toBe('true');
    await advance();
    expect(rows()).toEqual(['新订单待接|待办', '审批|提醒 (active)', '线索要回池|通知']);
    expect(host.apiCalls().filter((c) => String(c.args.path).endsWith('/read'))).toHaveLength(1);
  });

  it('the detail opens the approvals and the leads it is about', async () => {
    const { onOpenReviews, onOpenLeads } = view({});
    await advance();
    fireEvent.click(row('审批'));
    fireEvent.click(within(detail()).getByRole('button', { name: '去审批' }));
    expect(onOpenReviews).toHaveBeenCalledTimes(1);
    fireEvent.click(row('线索要回池'));
    fireEvent.click(within(detail()).getByRole('button', { name: '去跟进' }));
    expect(onOpenLeads.mock.calls).toEqual([['a']]);
  });

  it('a row\'s 删除 drops it without selecting it; the detail\'s 删除这条 clears the selection', async () => {
    const { host } = view({
      'api_call POST /notifications/1/delete': () => ({}),
      'api_call POST /notifications/2/delete': () => ({}),
    });
    await advance();
    fireEvent.click(row('审批'));
    fireEvent.click(within(row('新订单待接')).getByRole('button', { name: '删除' }));
    fireEvent.keyDown(within(row('线索要回池')).getByRole('button', { name: '删除' }), { key: 'Enter' });
    await advance();
    expect(host.apiCalls('/notifications/1/delete')[0]?.args.body).toEqual({});
    // Neither the click nor the key reached the rows: nothing marked, the selection kept.
    expect(host.apiCalls('/notifications/1/read')).toHaveLength(0);
    expect(rows()).toEqual(['审批|提醒 (active)', '线索要回池|通知']);

    fireEvent.click(within(detail()).getByRole('button', { name: '删除这条' }));
    await advance();
    expect(rows()).toEqual(['线索要回池|通知']);
    expect(detail().textContent).toBe('选择一条通知');
  });

  it.each<[string, unknown, string]>([
    ['the message', '409:已处理', '已处理'],
    ['the fallback', '500:', '删除失败'],
  ])('a failed delete shows %s and keeps the row', async (_name, failure, text) => {
    view({
      'api_call POST /notifications/2/delete': () => {
        throw failure;
      },
    });
    await advance();
    fireEvent.click(row('审批'));
    fireEvent.click(within(detail()).getByRole('button', { name: '删除这条' }));
    await advance();
    expect(banners()).toEqual([`banner bad:${text}`]);
    expect(rows()).toEqual(['新订单待接|未读', '审批|提醒 (active)', '线索要回池|通知']);
  });

  it('全部已读 marks every loaded one read; 清空 empties the list and the selection', async () => {
    const { host } = view({
      'api_call POST /notifications/read-all': () => ({}),
      'api_call POST /notifications/clear': () => ({}),
    });
    await advance();
    fireEvent.click(row('审批'));
    fireEvent.click(button('全部已读'));
    await advance();
    expect(host.apiCalls('/notifications/read-all')[0]?.args.body).toEqual({});
    expect(rows()).toEqual(['新订单待接|待办', '审批|提醒 (active)', '线索要回池|通知']);
    fireEvent.click(button('清空'));
    await advance();
    expect(host.apiCalls('/notifications/clear')[0]?.args.body).toEqual({});
    expect(rows()).toEqual([]);
    expect(listEmpty()).toBe('没有通知');
    expect(detail().textContent).toBe('选择一条通知');
    // Neither asks the backend for the list again.
    expect(host.apiCalls('/notifications')).toHaveLength(1);
  });

  it.each<[string, string, () => void]>([
    ['mark-read', '/notifications/1/read', () => fireEvent.click(row('新订单待接'))],
    ['全部已读', '/notifications/read-all', () => fireEvent.click(button('全部已读'))],
    ['清空', '/notifications/clear', () => fireEvent.click(button('清空'))],
  ])('a failed %s shows 操作失败, then the message, and the list keeps its state', async (_name, path, trigger) => {
    let failure = '500:';
    view({
      [`api_call POST ${path}`]: () => {
        throw failure;
      },
    });
    await advance();
    trigger();
    await advance();
    expect(banners()).toEqual(['banner bad:操作失败']);
    expect(rows().map((r) => r.replace(' (active)', ''))).toEqual(['新订单待接|未读', '审批|提醒', '线索要回池|通知']);
    failure = '503:服务忙';
    trigger();
    await advance();
    expect(banners()).toEqual(['banner bad:服务忙']);
    expect(rows()).toHaveLength(3);
  });

  it('a long list grows from a screenful, and marking a row far down does not start it over', async () => {
    const many = Array.from({ length: 80 }, (_, i) => ({ id: i + 1, title: `通知${i + 1}`, isRead: i !== 59 }));
    view({
      'api_call GET /notifications': () => ({ items: many }),
      'api_call POST /notifications/60/read': () => ({}),
    });
    await advance();
    expect(rows()).toHaveLength(FIRST_ROWS);
    await drawAll();
    expect(rows()).toHaveLength(80);
    fireEvent.click(row('通知60'));
    await advance();
    expect(rows()).toHaveLength(80);
    expect(rows()[59]).toBe('通知60|通知 (active)');
  });

  it('deleting a row far down keeps the rest drawn and the pane in place; another tab starts at the top', async () => {
    const many = Array.from({ length: 80 }, (_, i) => ({ id: i + 1, title: `通知${i + 1}`, isRead: true }));
    view({
      'api_call GET /notifications': () => ({ items: many }),
      'api_call POST /notifications/60/delete': () => ({}),
      'api_call GET /notices': () => ({ items: many.map((n) => ({ id: n.id, title: `公告${n.id}` })) }),
    });
    await advance();
    await drawAll();
    const pane = document.querySelector('.split > .pane') as HTMLElement;
    pane.scrollTop = 5000;
    const neighbour = row('通知61');
    fireEvent.click(within(row('通知60')).getByRole('button', { name: '删除' }));
    await advance();
    expect(rows()).toHaveLength(79);
    expect(row('通知61')).toBe(neighbour);
    expect(pane.scrollTop).toBe(5000);

    fireEvent.click(button('公告'));
    await advance();
    expect(rows()).toHaveLength(FIRST_ROWS);
    expect(pane.scrollTop).toBe(0);
    // Drawing 80 rows takes jsdom a while on a busy machine.
  }, 20_000);
});

describe('loading', () => {
  it.each<[string, unknown, string]>([
    ['the message', '503:服务忙', '服务忙'],
    ['the fallback', '500:', '加载失败'],
  ])('a failed load shows %s; changing the tab clears it', async (_name, failure, text) => {
    view({
      'api_call GET /notifications': () => {
        throw failure;
      },
      'api_call GET /notices': () => ({ items: [] }),
    });
    await advance();
    expect(banners()).toEqual([`banner bad:${text}`]);
    expect(listEmpty()).toBe('没有通知');
    fireEvent.click(button('公告'));
    expect(banners()).toEqual([]);
    await advance();
    expect(listEmpty()).toBe('暂无公告');
  });

  it('a tab shows its last list at once while it loads again, and only its own answer applies', async () => {
    const inbox = [deferred(), deferred()];
    let loads = 0;
    view({
      'api_call GET /notifications': () => inbox[loads++]!.promise,
      'api_call GET /calls/logs': () => ({ items: [{ id: 9, displayName: '王师傅' }] }),
      'api_call GET /calls/work-phone': () => ({}),
    });
    inbox[0]!.resolve({ items: NOTIFICATIONS });
    await advance();
    expect(rows()).toHaveLength(3);
    fireEvent.click(button('通话'));
    await advance();
    expect(rows()).toEqual(['王师傅|货主']);
    fireEvent.click(button('通知'));
    expect(rows()).toHaveLength(3);
    expect(screen.getByRole('button', { name: '通知', pressed: true })).toBeTruthy();
    inbox[1]!.resolve({ items: NOTIFICATIONS.slice(0, 1) });
    await advance();
    expect(rows()).toEqual(['新订单待接|未读']);
  });
});

describe('announcements', () => {
  const NOTICES = [
    {
      id: 4,
      kind: 'announce',
      title: HOSTILE,
      body: `第一行\n${HOSTILE}`,
      authorName: '行政部',
      publishedAt: '2026-04-28 18:05:09',
      seen: 1,
    },
    { id: 5, kind: 'system', title: '', authorName: '系统', publishedAt: '2026-05-01T07:00:00Z', seen: true },
  ];

  it('lists them; selecting an unseen one marks it read with the device id; 不再显示 hides it', async () => {
    const { host } = view({
      'api_call GET /notices': () => ({ items: NOTICES }),
      'api_call POST /notices/read': () => ({}),
      'api_call POST /notices/hide': () => ({}),
    });
    fireEvent.click(button('公告'));
    await advance();
    expect(screen.queryByRole('button', { name: '全部已读' })).toBeNull();
    expect(rows()).toEqual([`${HOSTILE}|公告`, '公告|系统消息']);
    // Hostile text stays text.
    expect(document.querySelector('img')).toBeNull();
    const meta = (title: string) => Array.from(row(title).querySelectorAll('.meta')).map((m) => m.textContent);
    expect(meta(HOSTILE)).toEqual(['行政部 2026-04-28 18:05 · 未读']);
    expect(meta('公告')).toEqual(['系统 2026-05-01 07:00']);

    fireEvent.click(row(HOSTILE));
    await advance();
    expect(host.apiCalls('/notices/read')[0]?.args.body).toEqual({ id: 4, deviceId: 'dev-1' });
    expect(meta(HOSTILE)).toEqual(['行政部 2026-04-28 18:05']);
    expect(detail().querySelector('.meta')?.textContent).toBe('公告 · 行政部 · 2026-04-28 18:05');
    expect(detail().querySelector('.message-body')?.textContent).toBe(`第一行\n${HOSTILE}`);
    expect(document.querySelector('img')).toBeNull();

    // A seen one sends nothing.
    fireEvent.click(row('公告'));
    await advance();
    expect(host.apiCalls('/notices/read')).toHaveLength(1);
    fireEvent.click(within(detail()).getByRole('button', { name: '不再显示' }));
    await advance();
    expect(host.apiCalls('/notices/hide')[0]?.args.body).toEqual({ id: 5, deviceId: 'dev-1' });
    expect(rows()).toEqual([`${HOSTILE}|公告`]);
    expect(detail().textContent).toBe('选择一条公告');
  });

  it.each<[string, Record<string, HostReply>, string]>([
    ['a failed hide', { 'api_call POST /notices/hide': () => { throw '500:'; } }, '隐藏失败'],
    ['a failed hide with its message', { 'api_call POST /notices/hide': () => { throw '403:无权操作'; } }, '无权操作'],
    ['no device profile', { device_profile: () => { throw 'no device'; } }, '隐藏失败'],
  ])('%s keeps the announcement', async (_name, replies, text) => {
    view({ 'api_call GET /notices': () => ({ items: NOTICES }), ...replies });
    fireEvent.click(button('公告'));
    await advance();
    fireEvent.click(row('公告'));
    fireEvent.click(within(detail()).getByRole('button', { name: '不再显示' }));
    await advance();
    expect(banners()).toEqual([`banner bad:${text}`]);
    expect(rows()).toHaveLength(2);
    expect(rows()[1]).toBe('公告|系统消息 (active)');
  });

  it('a failed mark-read leaves the announcement unread', async () => {
    view({
      'api_call GET /notices': () => ({ items: NOTICES }),
      'api_call POST /notices/read': () => {
        throw '500:';
      },
    });
    fireEvent.click(button('公告'));
    await advance();
    fireEvent.click(row(HOSTILE));
    await advance();
    expect(banners()).toEqual(['banner bad:操作失败']);
    expect(row(HOSTILE).querySelector('.meta')?.textContent).toBe('行政部 2026-04-28 18:05 · 未读');
  });
});

describe('calls', () => {
  const CALLS = [
    {
      id: 1,
      party: 'driver',
      displayName: HOSTILE,
      phoneMasked: '138****8000',
      employeeName: '李娜',
      orderNo: 'F1',
      origin: '济南',
      dest: '上海',
      orderId: 7,
      createdAt: '2026-05-01 08:30:00',
      canRedial: true,
      canOpen: true,
    },
    { id: 2, party: 'shipper', displayName: '张总', canRedial: 1, canOpen: true },
    { id: 3, party: '', displayName: '' },
  ];

  function callsView(replies: Record<string, HostReply> = {}, isManager = true) {
    const v = view(
      {
        'api_call GET /calls/logs': (args: HostArgs) => {
          const scope = (args.query as Record<string, string>).scope;
          return { items: scope === 'team' ? [{ id: 8, displayName: '团队的' }] : CALLS };
        },
        'api_call GET /calls/work-phone': () => ({ phone: '139-0000-1111' }),
        ...replies,
      },
      isManager,
    );
    fireEvent.click(button('通话'));
    return v;
  }

  it('loads the calls with the work phone and filters them by party without a reload', async () => {
    const { host } = callsView();
    await advance();
    expect(host.apiCalls('/calls/logs')[0]?.args.query).toEqual({ scope: 'mine', limit: '200' });
    expect(screen.getByRole<HTMLInputElement>('textbox', { name: '工作手机' }).value).toBe('13900001111');
    expect(rows()).toEqual([`${HOSTILE}|司机`, '张总|货主', '未知联系人|货主']);
    expect(document.querySelector('img')).toBeNull();

    fireEvent.click(button('司机'));
    expect(rows()).toEqual([`${HOSTILE}|司机`]);
    fireEvent.click(button('货主'));
    expect(rows()).toEqual(['张总|货主', '未知联系人|货主']);
    fireEvent.click(button('全部'));
    expect(rows()).toHaveLength(3);
    expect(host.apiCalls('/calls/logs')).toHaveLength(1);
  });

  it('shows a call in detail and opens its order', async () => {
    const { onOpenOrder } = callsView();
    await advance();
    expect(detail().textContent).toBe('选择一条通话');
    fireEvent.click(row(HOSTILE));
    expect(detail().querySelector('.meta')?.textContent).toBe('司机 · 2026-05-01 08:30');
    expect(Array.from(detail().querySelectorAll('dt, dd')).map((e) => e.textContent)).toEqual([
      '号码', '138****8000', '员工', '李娜', '订单', 'F1', '线路', '济南 → 上海',
    ]);
    fireEvent.click(within(detail()).getByRole('button', { name: '打开订单' }));
    expect(onOpenOrder.mock.calls).toEqual([[7]]);
    // A filter that leaves the selected call out shows the placeholder.
    fireEvent.click(button('货主'));
    expect(detail().textContent).toBe('选择一条通话');
    fireEvent.click(row('张总'));
    expect(within(detail()).queryByRole('button', { name: '复制号码' })).toBeNull();
    expect(within(detail()).queryByRole('button', { name: '打开订单' })).toBeNull();
    fireEvent.click(button('司机'));
    expect(listEmpty()).toBe(null);
    fireEvent.click(row(HOSTILE));
    fireEvent.click(button('全部'));
    expect(detail().querySelector('.detail-title')?.textContent).toBe(HOSTILE);
  });

  it('managers switch between their own and the team calls; others never see the switch', async () => {
    const { host } = callsView();
    await advance();
    fireEvent.click(button('团队通话'));
    await advance();
    expect(host.apiCalls('/calls/logs').map((c) => (c.args.query as Record<string, string>).scope)).toEqual([
      'mine',
      'team',
    ]);
    expect(rows()).toEqual(['团队的|货主']);
    fireEvent.click(button('司机'));
    expect(listEmpty()).toBe('暂无通话记录');
  });

  it('another scope empties the list while it loads: no own calls under 团队通话', async () => {
    const team = deferred();
    callsView({
      'api_call GET /calls/logs': (args: HostArgs) =>
        (args.query as Record<string, string>).scope === 'team' ? team.promise : { items: CALLS },
    });
    await advance();
    expect(rows()).toHaveLength(3);
    fireEvent.click(button('团队通话'));
    expect(rows()).toEqual([]);
    team.resolve({ items: [{ id: 8, displayName: '团队的' }] });
    await advance();
    expect(rows()).toEqual(['团队的|货主']);
  });

  it('a non-manager has no scope switch and always loads its own calls', async () => {
    const { host } = callsView({}, false);
    await advance();
    expect(queryButton('我的通话')).toBeNull();
    expect(queryButton('团队通话')).toBeNull();
    fireEvent.click(button('通知'));
    fireEvent.click(button('通话'));
    await advance();
    expect(host.apiCalls('/calls/logs').map((c) => (c.args.query as Record<string, string>).scope)).toEqual([
      'mine',
      'mine',
    ]);
  });

  it('drops the answers of a scope switched away from and back to', async () => {
    const answers = [deferred(), deferred(), deferred()];
    let loads = 0;
    callsView({ 'api_call GET /calls/logs': () => answers[loads++]!.promise });
    await advance();
    fireEvent.click(button('团队通话'));
    fireEvent.click(button('我的通话'));
    answers[2]!.resolve({ items: [{ id: 1, displayName: '最新' }] });
    await advance();
    answers[0]!.reject('500:旧的失败');
    answers[1]!.resolve({ items: [{ id: 2, displayName: '团队' }] });
    await advance();
    expect(rows()).toEqual(['最新|货主']);
    expect(banners()).toEqual([]);
  });

  it.each<[string, HostReply, string, string | null]>([
    ['copies the number', () => ({ phone: '138-0013-8000' }), 'banner ok:已复制 13800138000', '13800138000'],
    ['refuses four digits', () => ({ phone: '8000' }), 'banner bad:没有可回拨的号码', null],
    ['refuses no number', () => ({}), 'banner bad:没有可回拨的号码', null],
    ['shows the message', () => { throw '403:今日次数已用完'; }, 'banner bad:今日次数已用完', null],
    ['falls back', () => { throw '500:'; }, 'banner bad:回拨失败', null],
  ])('复制号码 %s', async (_name, reply, banner, copied) => {
    const { host } = callsView({ 'api_call POST /calls/logs/1/redial': reply });
    await advance();
    fireEvent.click(row(HOSTILE));
    fireEvent.click(within(detail()).getByRole('button', { name: '复制号码' }));
    await advance();
    expect(host.apiCalls('/calls/logs/1/redial')[0]?.args.body).toEqual({});
    expect(banners()).toEqual([banner]);
    expect(clipboard.writeText.mock.calls).toEqual(copied ? [[copied]] : []);
  });

  it('a refused clipboard write is no copy', async () => {
    clipboard.writeText.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'));
    callsView({ 'api_call POST /calls/logs/1/redial': () => ({ phone: '13800138000' }) });
    await advance();
    fireEvent.click(row(HOSTILE));
    fireEvent.click(within(detail()).getByRole('button', { name: '复制号码' }));
    await advance();
    expect(banners()).toEqual(['banner bad:回拨失败']);
  });

  it.each<[string, string, HostReply, string, string]>([
    ['the answer\'s number', '139 0000 2222', () => ({ phone: '+86 139-0000-3333' }), '8613900003333', 'banner ok:工作手机已保存'],
    ['the number sent when the answer has none', '13900002222', () => ({}), '13900002222', 'banner ok:工作手机已保存'],
    ['an empty number', '', () => ({}), '', 'banner ok:工作手机已保存'],
    ['the fallback on failure', '13900002222', () => { throw '500:'; }, '13900002222', 'banner bad:保存失败'],
  ])('saving the work phone shows %s', async (_name, typed, reply, shown, banner) => {
    const { host } = callsView({ 'api_call POST /calls/work-phone': reply });
    await advance();
    const field = screen.getByRole<HTMLInputElement>('textbox', { name: '工作手机' });
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.click(button('保存号码'));
    await advance();
    expect(host.apiCalls('/calls/work-phone').filter((c) => c.args.method === 'POST')[0]?.args.body).toEqual({
      phone: typed.replace(/\D/g, ''),
    });
    expect(field.value).toBe(shown);
    expect(banners()).toEqual([banner]);
  });

  it('a work phone that loads while the employee types does not overwrite the typing', async () => {
    const loaded = deferred();
    callsView({ 'api_call GET /calls/work-phone': () => loaded.promise });
    await advance();
    const field = screen.getByRole<HTMLInputElement>('textbox', { name: '工作手机' });
    fireEvent.change(field, { target: { value: '135' } });
    loaded.resolve({ phone: '13900001111' });
    await advance();
    expect(field.value).toBe('135');
    // Nor does the load that comes with another scope.
    fireEvent.click(button('团队通话'));
    await advance();
    expect(field.value).toBe('135');
  });

  it('a failed work-phone load still shows the calls', async () => {
    callsView({
      'api_call GET /calls/work-phone': () => {
        throw '500:';
      },
    });
    await advance();
    expect(rows()).toHaveLength(3);
    expect(banners()).toEqual(['banner bad:加载失败']);
  });

  it('200 calls are drawn a screenful first', async () => {
    const many = Array.from({ length: 200 }, (_, i) => ({ id: i + 1, displayName: `联系人${i + 1}` }));
    callsView({ 'api_call GET /calls/logs': () => ({ items: many }) });
    await advance();
    expect(rows()).toHaveLength(FIRST_ROWS);
    await drawAll();
    expect(rows()).toHaveLength(200);
  });
});
