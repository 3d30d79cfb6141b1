import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { TeamScreen } from './TeamScreen';

// The screen reads no clock; every case holds under both machine zones.

const REVIEWS = 'api_call GET /reviews/pending';
const POOL = 'api_call GET /employee/dispatch/pool';
const SUBS = 'api_call GET /employee/subordinates';
const TEAM = 'api_call GET /employee/team';

const review = (id: number, fields: Record<string, unknown> = {}) => ({
  id,
  orderNo: `LC-${id}`,
  reviewType: 'deal',
  employeeName: '李娜',
  summary: `盈利 ¥${id}00`,
  ...fields,
});

const demand = (id: number, fields: Record<string, unknown> = {}) => ({
  id,
  demandNo: `XQ-${id}`,
  shipperName: '张三',
  ...fields,
});
// 苏州 → 成都 without freight, 临沂 → 广州 at ¥1,500.
const SUZHOU = () => demand(11, { origin: '苏州', dest: '成都' });
const LINYI = () => demand(12, { origin: '临沂', dest: '广州', freightAmount: 1500 });

/** The backend as the screen finds it on entry; tests change it between loads. */
function backend() {
  return {
    reviews: [review(1), review(2, { reviewType: 'invalid_source', summary: '', invalidReasonLabel: '重复线索' }), review(3)],
    pool: [SUZHOU(), LINYI()],
    subs: [
      { id: 7, displayName: '王五' },
      { id: 8, display_name: '赵六' },
    ],
    team: {
      team: { today: { dealCount: 2 }, month: { dealCount: 15 }, pendingAccept: 4, following: 9 },
      items: [
        { id: 7, displayName: '王五', deviceLockEnabled: true, pendingAccept: 1, following: 3 },
        { id: 8, displayName: '<script>alert(1)</script>', deviceLockEnabled: false, pendingAccept: 0, following: 6 },
      ],
    },
  };
}

let data: ReturnType<typeof backend>;

function mount(replies: Record<string, HostReply> = {}) {
  const host = installFakeHost({
    [REVIEWS]: () => ({ items: data.reviews }),
    [POOL]: () => ({ data: { items: data.pool, total: data.pool.length } }),
    [SUBS]: () => ({ items: data.subs }),
    [TEAM]: () => data.team,
    'api_call POST /reviews/1/approve': () => ({}),
    'api_call POST /reviews/3/approve': () => ({}),
    'api_call POST /reviews/2/reject': () => ({}),
    'api_call POST /employee/dispatch/assign': () => ({}),
    'api_call POST /employee/subordinates/7/device-lock/reset': () => ({}),
    ...replies,
  });
  const onOpenReviews = vi.fn();
  render(<TeamScreen onBack={() => {}} onOpenReviews={onOpenReviews} />);
  return { host, onOpenReviews, loads: () => host.apiCalls('/employee/team').length };
}

const rowOf = (title: string) => screen.getByText(title).closest<HTMLElement>('.team-row')!;
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });
const banner = () => document.querySelector('.banner.bad')?.textContent ?? null;

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 1, displayName: '王建国', isManager: true } }));
  data = backend();
});

afterEach(() => {
  removeFakeHost();
});

describe('team screen', () => {
  it('loads the four lists with the pool page 1 of 20 and shows each tab', async () => {
    const { host, onOpenReviews } = mount();
    await screen.findByText('LC-1');
    expect(host.apiCalls('/employee/dispatch/pool')[0]?.args.query).toEqual({ page: '1', pageSize: '20' });

    expect(button('审核 3').getAttribute('aria-pressed')).toBe('true');
    expect(within(rowOf('LC-1')).getByText('成交').className).toBe('tag warn');
    expect(within(rowOf('LC-2')).getByText('纠错')).toBeTruthy();
    expect(screen.getByText('李娜 · 重复线索')).toBeTruthy();
    fireEvent.click(button('去订单里看原单'));
    expect(onOpenReviews).toHaveBeenCalledTimes(1);

    fireEvent.click(button('配单'));
    const row = rowOf('苏州 → 成都');
    expect(within(row).getByText('XQ-11 · 张三')).toBeTruthy();
    expect(within(row).getByText('—')).toBeTruthy();
    expect(within(rowOf('临沂 → 广州')).getByText('¥1,500')).toBeTruthy();
    const options = within(row).getAllByRole('option').map((o) => o.textContent);
    expect(options).toEqual(['选择员工', '王五', '赵六']);

    fireEvent.click(button('下级'));
    expect([...document.querySelectorAll('.stat')].map((t) => t.textContent)).toEqual([
      '今日成交2',
      '本月成交15',
      '待接4',
      '跟单中9',
    ]);
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['员工', '待接', '跟单', '设备锁']);
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows.map((r) => [...r.querySelectorAll('td')].map((c) => c.textContent))).toEqual([
      ['王五', '1', '3', '已锁', '解除设备锁'],
      ['<script>alert(1)</script>', '0', '6', '未锁', ''],
    ]);
    expect(document.querySelector('script')).toBeNull();
  });

  it('shows the empty texts and 审核 alone without approvals or pool loads', async () => {
    data.reviews = [];
    data.pool = [];
    const { loads } = mount();
    await waitFor(() => expect(loads()).toBe(1));
    await screen.findByText('没有待审批');
    expect(button('审核')).toBeTruthy();
    fireEvent.click(button('配单'));
    expect(screen.getByText('配单池是空的')).toBeTruthy();
  });

  it.each([REVIEWS, POOL, SUBS, TEAM])('keeps the old lists when %s fails on a reload', async (failing) => {
    const { host, loads } = mount();
    await screen.findByText('LC-1');
    // The approval goes through; the reload after it fails on one of the four.
    data.reviews = [review(3)];
    host.replies[failing] = () => {
      throw '500:服务繁忙';
    };
    fireEvent.click(within(rowOf('LC-1')).getByRole('button', { name: '通过' }));
    await waitFor(() => expect(banner()).toBe('服务繁忙'));
    expect(loads()).toBe(2);
    expect(button('审核 3')).toBeTruthy();
    expect(screen.getByText('LC-1')).toBeTruthy();
    fireEvent.click(button('配单'));
    expect(within(rowOf('苏州 → 成都')).getAllByRole('option')).toHaveLength(3);
  });

  // Nothing is known yet (loading) or nothing could be learnt (a failed
  // first load): no tab may claim that there is nothing to do.
  const EMPTY_TEXTS = ['没有待审批', '配单池是空的'];
  const tabTexts = () =>
    [/^审核/, '配单', '下级'].map((tab) => {
      fireEvent.click(screen.getByRole('button', { name: tab }));
      const body = document.querySelector('.team-desk .stage-body')!;
      return [...body.querySelectorAll('.empty, .stat > :last-child')].map((e) => e.textContent);
    });

  it('shows 正在加载 on every tab until the first load has answered', async () => {
    const answer = deferred();
    mount({ [TEAM]: () => answer.promise });
    expect(tabTexts()).toEqual([['正在加载'], ['正在加载'], ['—', '—', '—', '—']]);
    await act(async () => answer.resolve(data.team));
    expect(tabTexts()).toEqual([[], [], ['2', '15', '4', '9']]);
  });

  it('falls back to 团队数据加载失败 for a failed first load, and no tab says it is empty', async () => {
    mount({ [SUBS]: () => Promise.reject('500:') });
    await waitFor(() => expect(banner()).toBe('团队数据加载失败'));
    const shown = tabTexts().flat();
    expect(shown.filter((t) => EMPTY_TEXTS.includes(t ?? ''))).toEqual([]);
    expect(shown).toEqual(['—', '—', '—', '—']);
  });
});

describe('approvals', () => {
  it.each([
    ['', true],
    ['   ', true],
    [' 价格不对 ', false],
  ])('驳回 with the reason %j disabled: %s', async (reason, disabled) => {
    mount();
    const row = await waitFor(() => rowOf('LC-2'));
    fireEvent.change(within(row).getByRole('textbox', { name: '驳回原因' }), { target: { value: reason } });
    expect(within(row).getByRole<HTMLButtonElement>('button', { name: '驳回' }).disabled).toBe(disabled);
  });

  it('posts the type with an approval and the reason as typed with a rejection', async () => {
    const { host, loads } = mount();
    const row = await waitFor(() => rowOf('LC-2'));
    fireEvent.change(within(row).getByRole('textbox', { name: '驳回原因' }), { target: { value: ' 价格不对 ' } });
    fireEvent.click(within(row).getByRole('button', { name: '驳回' }));
    fireEvent.click(within(rowOf('LC-1')).getByRole('button', { name: '通过' }));
    await waitFor(() => expect(loads()).toBe(3));
    expect(host.apiCalls('/reviews/2/reject')[0]?.args.body).toEqual({ type: 'invalid_source', reason: ' 价格不对 ' });
    expect(host.apiCalls('/reviews/1/approve')[0]?.args.body).toEqual({ type: 'deal' });
  });

  it('keeps a row busy until the reload after its action has answered', async () => {
    const posted = deferred();
    const { host, loads } = mount({ 'api_call POST /reviews/1/approve': () => posted.promise });
    const row = await waitFor(() => rowOf('LC-1'));
    const approve = within(row).getByRole<HTMLButtonElement>('button', { name: '通过' });
    fireEvent.click(approve);
    fireEvent.click(approve);
    expect(approve.disabled).toBe(true);
    // Another row stays free.
    expect(within(rowOf('LC-3')).getByRole<HTMLButtonElement>('button', { name: '通过' }).disabled).toBe(false);

    const reload = deferred();
    host.replies[REVIEWS] = () => reload.promise;
    await act(async () => posted.resolve({}));
    expect(loads()).toBe(2);
    expect(approve.disabled).toBe(true);
    fireEvent.click(approve);

    await act(async () => reload.resolve({ items: [review(3)] }));
    expect(host.apiCalls('/reviews/1/approve')).toHaveLength(1);
    expect(screen.queryByText('LC-1')).toBeNull();
  });
});

describe('failed actions', () => {
  const approveFirst = () => fireEvent.click(within(rowOf('LC-1')).getByRole('button', { name: '通过' }));
  const rejectSecond = () => {
    const row = rowOf('LC-2');
    fireEvent.change(within(row).getByRole('textbox', { name: '驳回原因' }), { target: { value: '不对' } });
    fireEvent.click(within(row).getByRole('button', { name: '驳回' }));
  };
  const assignFirst = () => {
    fireEvent.click(button('配单'));
    const row = rowOf('苏州 → 成都');
    fireEvent.change(within(row).getByRole('combobox', { name: '选择员工' }), { target: { value: '7' } });
    fireEvent.click(within(row).getByRole('button', { name: '分配' }));
  };

  it.each<[string, string, string, () => void, string]>([
    ['approval with its message', 'api_call POST /reviews/1/approve', '409:已经审批过了', approveFirst, '已经审批过了'],
    ['approval', 'api_call POST /reviews/1/approve', '500:', approveFirst, '审批失败'],
    ['rejection', 'api_call POST /reviews/2/reject', '500:', rejectSecond, '驳回失败'],
    ['assignment', 'api_call POST /employee/dispatch/assign', '500:', assignFirst, '分配失败'],
  ])('a failed %s shows its text and does not reload', async (_name, key, error, press, shown) => {
    const { loads } = mount({ [key]: () => Promise.reject(error) });
    await screen.findByText('LC-1');
    press();
    await waitFor(() => expect(banner()).toBe(shown));
    expect(loads()).toBe(1);
  });

  it('a failed device-lock reset changes nothing and says nothing', async () => {
    const { host, loads } = mount({
      'api_call POST /employee/subordinates/7/device-lock/reset': () => Promise.reject('500:出错了'),
    });
    await screen.findByText('LC-1');
    fireEvent.click(button('下级'));
    fireEvent.click(button('解除设备锁'));
    await waitFor(() => expect(host.apiCalls('/employee/subordinates/7/device-lock/reset')).toHaveLength(1));
    await waitFor(() => expect(button('解除设备锁').disabled).toBe(false));
    expect(banner()).toBeNull();
    expect(loads()).toBe(1);
  });
});

describe('dispatch and members', () => {
  it('assigns the chosen subordinate and releases a lock, reloading after each', async () => {
    const { host, loads } = mount();
    await screen.findByText('LC-1');
    fireEvent.click(button('配单'));
    const row = rowOf('苏州 → 成都');
    const assign = within(row).getByRole<HTMLButtonElement>('button', { name: '分配' });
    expect(assign.disabled).toBe(true);
    fireEvent.change(within(row).getByRole('combobox'), { target: { value: '8' } });
    fireEvent.click(assign);
    await waitFor(() => expect(loads()).toBe(2));
    expect(host.apiCalls('/employee/dispatch/assign')[0]?.args.body).toEqual({ demandId: 11, employeeId: 8 });

    fireEvent.click(button('下级'));
    data.team.items[0]!.deviceLockEnabled = false;
    fireEvent.click(button('解除设备锁'));
    await waitFor(() => expect(screen.getAllByText('未锁')).toHaveLength(2));
    expect(host.apiCalls('/employee/subordinates/7/device-lock/reset')[0]?.args.body).toEqual({});
  });

  it('keeps typed reasons and chosen subordinates across a reload after another row’s action', async () => {
    const { loads } = mount();
    await screen.findByText('LC-1');
    fireEvent.change(within(rowOf('LC-2')).getByRole('textbox'), { target: { value: '重复了' } });

    fireEvent.click(button('配单'));
    fireEvent.change(within(rowOf('临沂 → 广州')).getByRole('combobox'), { target: { value: '7' } });
    fireEvent.change(within(rowOf('苏州 → 成都')).getByRole('combobox'), { target: { value: '8' } });
    // Demand 11 goes to 赵六 and leaves the pool; demand 12 keeps its choice.
    data.pool = [LINYI()];
    fireEvent.click(within(rowOf('苏州 → 成都')).getByRole('button', { name: '分配' }));
    await waitFor(() => expect(screen.queryByText('苏州 → 成都')).toBeNull());
    expect(within(rowOf('临沂 → 广州')).getByRole<HTMLSelectElement>('combobox').value).toBe('7');

    fireEvent.click(button('审核 3'));
    data.reviews = [review(2, { reviewType: 'invalid_source' }), review(3)];
    fireEvent.click(within(rowOf('LC-1')).getByRole('button', { name: '通过' }));
    await waitFor(() => expect(loads()).toBe(3));
    await waitFor(() => expect(screen.queryByText('LC-1')).toBeNull());
    expect(within(rowOf('LC-2')).getByRole<HTMLInputElement>('textbox').value).toBe('重复了');
  });

  it('drops a choice whose subordinate has left the list', async () => {
    const { loads } = mount();
    await screen.findByText('LC-1');
    fireEvent.click(button('配单'));
    const row = () => rowOf('临沂 → 广州');
    fireEvent.change(within(row()).getByRole('combobox'), { target: { value: '7' } });
    data.subs = [{ id: 8, display_name: '赵六' }];
    fireEvent.click(button('审核 3'));
    fireEvent.click(within(rowOf('LC-1')).getByRole('button', { name: '通过' }));
    await waitFor(() => expect(loads()).toBe(2));
    fireEvent.click(button('配单'));
    await waitFor(() => expect(within(row()).getAllByRole('option')).toHaveLength(2));
    expect(within(row()).getByRole<HTMLButtonElement>('button', { name: '分配' }).disabled).toBe(true);
  });
});
