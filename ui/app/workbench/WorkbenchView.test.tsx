import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LeadStart } from '../../frame/moduleViews';
import { sessionFromAnswer } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { WorkbenchView } from './WorkbenchView';

// No expectation here depends on the time or the machine's zone.

// The leads and contacts views are stand-ins that show what they were given;
// the contacts view counts its builds, to see where the workbench builds it afresh.
// The module's other pages are the real ones.
vi.mock('../../leads', async (importOriginal) => {
  const { useState: useMountState } = await vi.importActual<typeof import('react')>('react');
  let builds = 0;
  return {
    ...(await importOriginal<typeof import('../../leads')>()),
    ContactsView: (props: { isManager: boolean; focusId?: number; onOpenOrder: (id: number) => void; onBack?: () => void }) => {
      const [build] = useMountState(() => ++builds);
      return (
        <div>
          <p>{`contacts manager=${String(props.isManager)} focus=${String(props.focusId)} build=${build}`}</p>
          <button type="button" onClick={() => props.onOpenOrder(31)}>
            contacts→order
          </button>
          {props.onBack && (
            <button type="button" onClick={props.onBack}>
              返回
            </button>
          )}
        </div>
      );
    },
    LeadsView: ({ start, onBack }: { start: LeadStart; onBack?: () => void }) => (
      <div>
        <p>{`leads ${start.channel}|${start.scope}|${String(start.leadId)}|${String(start.focusId)}`}</p>
        <button type="button" onClick={onBack}>
          返回
        </button>
      </div>
    ),
  };
});

afterEach(() => {
  removeFakeHost();
});

const TODOS = {
  leadBadge: 120,
  contactBadge: 3,
  leadCount: 7,
  items: [
    {
      id: 'return-88',
      channel: 'x',
      title: '济南王总',
      tag: '即将回池',
      detail: '钢材 30吨',
      whenText: '今天 18:00',
    },
    { id: 'booked-12', channel: 'c', title: '青岛李总' },
    { id: 'appt-7', refId: 21, title: '司机老周' },
    { id: 'order-31', title: '订单 D-31' },
  ],
};

const REVIEWS = {
  items: [{ id: 5, reviewType: 'deal', orderNo: 'D-5', employeeName: '王五', summary: '运费 3200' }],
};

const ANSWERS: Record<string, HostReply> = {
  'api_call GET /me/work-done': () => ({ today: { leads: 3, deals: 2, corrections: 1, total: 6 } }),
  'api_call GET /me/todos': () => TODOS,
  'api_call GET /memos': () => ({
    items: [1, 2, 3, 4].map((id) => ({ id, text: `备忘${id}`, updatedAt: '2026-05-01 09:00:00' })),
  }),
  'api_call GET /reviews/pending': () => REVIEWS,
};

/** A reply as the host gives it: the answer's JSON text when the page asks for text. */
const asAsked =
  (reply: HostReply): HostReply =>
  (args) => {
    const answer = reply(args);
    return args.answer === 'text' ? Promise.resolve(answer).then((a) => JSON.stringify(a)) : answer;
  };

function renderWorkbench(isManager: boolean, replies: Record<string, HostReply> = {}) {
  const scripted = Object.entries({ ...ANSWERS, ...replies }).map(([key, reply]) => [key, asAsked(reply)]);
  const host = installFakeHost(Object.fromEntries(scripted));
  const session = (manager: boolean) =>
    sessionFromAnswer({ token: 't', employee: { id: 1, username: 'lina', isManager: manager } });
  const actions = { onOpenOrder: vi.fn(), onOpenFollowing: vi.fn(), onOpenReviews: vi.fn() };
  const view = render(<WorkbenchView session={session(isManager)} {...actions} />);
  const becomeManager = (manager: boolean) => view.rerender(<WorkbenchView session={session(manager)} {...actions} />);
  return { host, actions, becomeManager };
}

/** Lets every answered host call reach the page. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const go = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

function tile(title: string): HTMLElement {
  const found = Array.from(document.querySelectorAll<HTMLElement>('.module')).find(
    (m) => m.querySelector('b')?.textContent === title,
  );
  if (!found) throw new Error(`no tile ${title}`);
  return found;
}

// What the page shows: the room kept for rows still to come is never seen.
const seen = (found: Iterable<Element>) =>
  Array.from(found)
    .filter((e) => !e.closest('[aria-hidden="true"]'))
    .map((e) => e.textContent);
const texts = (selector: string) => seen(document.querySelectorAll(selector));

/** What the home page shows, card by card. */
function home() {
  const cards = document.querySelectorAll('.workbench-home > .card');
  return {
    stats: texts('.stat > :last-child').join(' '),
    lanes: texts('.workbench-home > .card:nth-child(2) .tabs button'),
    todos: seen(cards[1]?.querySelectorAll('.todo-title, .muted, .todo-more') ?? []),
    memos: seen(cards[2]?.querySelectorAll('.memo-line, .muted') ?? []),
    tiles: Array.from(document.querySelectorAll('.module')).map((m) =>
      [m.querySelector('b')?.textContent, m.querySelector('.badge')?.textContent].filter(Boolean).join(':'),
    ),
  };
}

const EMPLOYEE_TILES = [
  '实时货源',
  '货主线索:99+',
  '找司机',
  '查货主',
  '关注',
  '录业绩',
  '业绩',
  '知识库',
  '通讯录:3',
  '备忘录',
  '打卡',
];

describe('workbench home', () => {
  it.each<[string, boolean, string[], string[]]>([
    ['manager', true, ['线索 7', '通讯录 1', '其他 1', '待我审批 1'], ['团队管理:1', ...EMPLOYEE_TILES]],
    ['employee', false, ['线索 7', '通讯录 1', '其他 1'], EMPLOYEE_TILES],
  ])('shows the four cards to a %s', async (_who, isManager, lanes, tiles) => {
    const { host } = renderWorkbench(isManager);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('工作台');
    expect(texts('.workbench-home h2')).toEqual(['已完成', '待办', '备忘']);
    expect(home().stats).toBe('— — — —');
    await settle();

    expect(home()).toEqual({
      stats: '3 2 1 6',
      lanes,
      todos: ['济南王总', '青岛李总', '查看全部 · 还有 5 条'],
      memos: ['备忘1', '备忘2', '备忘3'],
      tiles,
    });
    expect(host.apiCalls('/reviews/pending')).toHaveLength(isManager ? 1 : 0);
    // The lists that may run to a thousand records cross from the host as text.
    const asText = host.apiCalls().filter((c) => c.args.answer === 'text');
    expect(asText.map((c) => c.args.path)).toEqual(isManager ? ['/me/todos', '/reviews/pending'] : ['/me/todos']);
    go('本周');
    // A period the backend left out counts as zeros, not as missing.
    expect(home().stats).toBe('0 0 0 0');
  });

  const ALL_BADGES = ['团队管理:1', '货主线索:99+', '通讯录:3'];
  it.each<[string, Partial<ReturnType<typeof home>>, string[]]>([
    ['/me/work-done', { stats: '— — — —' }, ALL_BADGES],
    [
      '/me/todos',
      { lanes: ['线索', '通讯录', '其他', '待我审批 1'], todos: ['待办加载失败'] },
      ['团队管理:1'],
    ],
    ['/memos', { memos: ['还没有备忘'] }, ALL_BADGES],
    [
      '/reviews/pending',
      { lanes: ['线索 7', '通讯录 1', '其他 1', '待我审批'] },
      ['货主线索:99+', '通讯录:3'],
    ],
  ])('fills the other cards when %s fails', async (path, changed, badges) => {
    renderWorkbench(true, {
      [`api_call GET ${path}`]: () => {
        throw '500:服务器忙';
      },
    });
    await settle();
    const shown = home();
    const { tiles, ...rest } = shown;
    expect(rest).toEqual({
      stats: '3 2 1 6',
      lanes: ['线索 7', '通讯录 1', '其他 1', '待我审批 1'],
      todos: ['济南王总', '青岛李总', '查看全部 · 还有 5 条'],
      memos: ['备忘1', '备忘2', '备忘3'],
      ...changed,
    });
    // Badges stay silent: a failed call only takes its own away.
    expect(tiles.filter((t) => t.includes(':'))).toEqual(badges);
    go(/^待我审批/);
    expect(home().todos).toEqual(path === '/reviews/pending' ? ['待办加载失败'] : ['D-5']);
  });

  it('shows backend texts as text, whole, and a to-do without tag or time plainly', async () => {
    const hostile = '<img src=x onerror=alert(1)>';
    const longName = '长'.repeat(300);
    const longMemo = '记'.repeat(2000);
    renderWorkbench(false, {
      'api_call GET /me/todos': () => ({
        items: [
          { id: 'lead-1', title: hostile, detail: hostile },
          { id: 'lead-2', title: longName },
        ],
      }),
      'api_call GET /memos': () => ({ items: [{ id: 1, text: longMemo }] }),
    });
    await settle();
    expect(document.querySelector('img')).toBeNull();
    expect(texts('.todo-title')).toEqual([hostile, longName]);
    const rows = document.querySelectorAll('.todo-row');
    expect([rows[0]?.querySelector('.tag')?.textContent, rows[0]?.querySelector('.todo-line')?.textContent]).toEqual([
      '待办',
      hostile,
    ]);
    expect(texts('.memo-line')).toEqual([longMemo]);
  });

  it.each<[string, string, string, (a: ReturnType<typeof renderWorkbench>['actions']) => void]>([
    ['a returning lead', '线索 7', '济南王总', () => screen.getByText('leads a|returning|88|undefined')],
    ['an appointment', '通讯录 1', '司机老周', () => screen.getByText(/contacts manager=true focus=21/)],
    ['an order reminder', '其他 1', '订单 D-31', (a) => expect(a.onOpenOrder).toHaveBeenCalledWith(31)],
    ['an approval', '待我审批 1', 'D-5', (a) => expect(a.onOpenReviews).toHaveBeenCalledOnce()],
  ])('opens %s from the to-do card', async (_name, lane, title, landed) => {
    const { actions } = renderWorkbench(true);
    await settle();
    go(lane);
    go(new RegExp(`^${title}`));
    landed(actions);
  });
});

describe('lane page', () => {
  it('lists the whole lane and opens the leads page for the rest', async () => {
    const { host } = renderWorkbench(false);
    await settle();
    go('查看全部 · 还有 5 条');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('线索待办');
    await settle();
    expect(texts('.todo-title')).toEqual(['济南王总', '青岛李总']);
    // The lane page wraps what the home card clips.
    expect(document.querySelector('.todo-list.clipped')).toBeNull();
    expect(host.apiCalls('/me/todos')).toHaveLength(2);

    go('还有 5 条，打开对应页面');
    expect(screen.getByText('leads live|open|undefined|undefined')).toBeTruthy();
  });

  it.each<[string, string]>([
    ['500:服务器忙', '服务器忙'],
    ['500:', '待办加载失败'],
  ])('shows a failed load (%s) as a bad banner, not as an empty lane', async (error, banner) => {
    let fail = false;
    renderWorkbench(false, {
      'api_call GET /me/todos': () => {
        if (fail) throw error;
        return TODOS;
      },
    });
    await settle();
    fail = true;
    go(/^查看全部/);
    await settle();
    expect(texts('.banner.bad')).toEqual([banner]);
    expect(screen.queryByText('这个板块没有待办')).toBeNull();
  });
});

describe('workbench pages', () => {
  it('opens the contacts page in place of the home page and comes back with 返回', () => {
    renderWorkbench(true);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('工作台');
    expect(tile('通讯录').textContent).toBe('通讯录业务相关的货主和司机');

    fireEvent.click(tile('通讯录'));
    const shown = screen.getByText(/contacts manager=true focus=undefined/).textContent ?? '';
    const build = Number(/build=(\d+)/.exec(shown)?.[1]);
    expect(screen.queryByRole('heading', { name: '工作台' })).toBeNull();

    go('返回');
    expect(screen.getByRole('heading', { name: '工作台' })).toBeTruthy();
    // Each opening from the tile is a new contacts page.
    fireEvent.click(tile('通讯录'));
    expect(screen.getByText(`contacts manager=true focus=undefined build=${build + 1}`)).toBeTruthy();
  });

  it('hands the employee and the open-order action to the contacts page', () => {
    const { actions } = renderWorkbench(false);
    fireEvent.click(tile('通讯录'));
    expect(screen.getByText(/contacts manager=false/)).toBeTruthy();
    go('contacts→order');
    expect(actions.onOpenOrder).toHaveBeenCalledWith(31);
  });

  it('reloads the home page on every return and opens the memo page from anywhere on its card', async () => {
    const { host } = renderWorkbench(true);
    await settle();
    fireEvent.click(tile('找司机'));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('找司机');
    go('返回');
    await settle();
    for (const path of ['/me/work-done', '/me/todos', '/memos', '/reviews/pending']) {
      expect(host.apiCalls(path)).toHaveLength(2);
    }
    expect(home().stats).toBe('3 2 1 6');

    fireEvent.click(screen.getByText('备忘2'));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('备忘录');
  });

  it('loads again when the manager flag changes and drops the earlier answer', async () => {
    const first = deferred();
    let calls = 0;
    const { host, becomeManager } = renderWorkbench(false, {
      'api_call GET /me/todos': () => (++calls === 1 ? first.promise : { items: [{ id: 'lead-1', title: '新' }] }),
    });
    becomeManager(true);
    await settle();
    first.resolve({ items: [{ id: 'lead-1', title: '旧' }] });
    await settle();
    expect(texts('.todo-title')).toEqual(['新']);
    expect(host.apiCalls('/reviews/pending')).toHaveLength(1);
    expect(home().lanes).toContain('待我审批 1');
  });
});
