import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostArgs } from '../../frame/bridge';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import {
  cancelAppointmentReminders,
  downloadCalendarFile,
  scheduleAppointmentReminder,
  type CalendarOutcome,
  type ReminderOutcome,
} from '../reminders';
import { ContactsView, type ContactsViewProps } from './ContactsView';

// The reminder store and the calendar file have their own tests; here only
// whether and with what the view asks for them.
vi.mock('../reminders', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../reminders')>()),
  scheduleAppointmentReminder: vi.fn(async () => 'armed'),
  cancelAppointmentReminders: vi.fn(),
  downloadCalendarFile: vi.fn(async () => 'saved'),
}));
const remind = vi.mocked(scheduleAppointmentReminder);
const unremind = vi.mocked(cancelAppointmentReminders);
const calendar = vi.mocked(downloadCalendarFile);

// Only the date is fake: 2026-05-01 10:00:00 in UTC+8. Backend times are
// UTC+8 wall-clock texts shown as cut, so every test holds in both zones.
const NOW = Date.UTC(2026, 4, 1, 2, 0, 0);
const HOSTILE = '<img src=x onerror="alert(1)">';

const clipboard = { writeText: vi.fn<(text: string) => Promise<void>>() };

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  remind.mockClear().mockResolvedValue('armed');
  unremind.mockClear();
  calendar.mockClear().mockResolvedValue('saved');
  clipboard.writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

type Query = Record<string, string>;
type Raw = Record<string, unknown>;

const ZHANG: Raw = {
  id: 1,
  kind: 'owner',
  name: '张三',
  phone: '138 0000 1111',
  phoneMasked: '138****1111',
  note: '老客户',
  ownerEmployeeId: 3,
  ownerName: '王经理',
};
const LI: Raw = { id: 2, kind: 'owner', name: '李四', phone: '13900002222', note: '' };

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => {});
};
const fail = (text: string) => () => {
  throw text;
};
const idOf = (args: HostArgs) => (args.body as { id: number }).id;

/** GET /contacts answered per query, POST /contacts/detail per id; the rest scripted per test. */
function contactsHost(
  list: (query: Query) => unknown = () => ({ items: [ZHANG, LI] }),
  replies: Record<string, HostReply> = {},
) {
  const byId = new Map([ZHANG, LI].map((c) => [c.id, c]));
  return installFakeHost({
    device_profile: () => ({ id: 'dev-1', name: 'mac' }),
    'api_call GET /contacts': (args) => list(args.query as Query),
    'api_call POST /contacts/detail': (args) => ({ item: byId.get(idOf(args)), followUps: [], appointments: [] }),
    ...replies,
  });
}

function view(props: Partial<ContactsViewProps> = {}) {
  const onOpenOrder = vi.fn();
  render(<ContactsView isManager={false} onOpenOrder={onOpenOrder} onBack={() => {}} {...props} />);
  return { onOpenOrder };
}

const queries = (host: ReturnType<typeof installFakeHost>) =>
  host
    .apiCalls('/contacts')
    .filter((c) => c.args.method === 'GET')
    .map((c) => c.args.query as Query);
const bodies = (host: ReturnType<typeof installFakeHost>, path: string) =>
  host
    .apiCalls(path)
    .filter((c) => c.args.method === 'POST')
    .map((c) => c.args.body);
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });
const maybeButton = (name: string) => screen.queryByRole<HTMLButtonElement>('button', { name });
const pressed = (name: string) => button(name).getAttribute('aria-pressed') === 'true';
const search = () => screen.getByPlaceholderText<HTMLInputElement>('姓名、电话、车牌');
const form = () => screen.getByRole('form', { name: '联系人资料' });
const formField = (label: string) => within(form()).getByLabelText<HTMLInputElement>(label);
const formValues = () => ['姓名', '电话', '备注'].map((l) => formField(l).value);
const saveButton = () => within(form()).getByRole<HTMLButtonElement>('button', { name: '保存资料' });
const title = () => document.querySelector('.contact-detail .detail-title')?.textContent ?? null;
const dialog = (name: string) => screen.getByRole('dialog', { name });

/** The names of the rows, "(active)" after the open one. */
function rows(): string[] {
  return Array.from(document.querySelectorAll('.contact-row')).map((row) => {
    const name = row.querySelector('.card-title')?.textContent ?? '';
    return row.classList.contains('active') ? `${name} (active)` : name;
  });
}

function banners(): string[] {
  return Array.from(document.querySelectorAll('.banner')).map((b) => `${b.className}:${b.textContent}`);
}

async function openRow(name: string) {
  fireEvent.click(screen.getByText(name, { selector: '.contact-row .card-title' }));
  await settle();
}

describe('the bar and the list', () => {
  it('staff list their own shippers or drivers, without the team toggle or the handover', async () => {
    const host = contactsHost();
    view();
    await settle();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('通讯录');
    expect(pressed('货主')).toBe(true);
    expect([maybeButton('我的'), maybeButton('团队'), maybeButton('离职交接')]).toEqual([null, null, null]);
    expect(maybeButton('新建')).not.toBeNull();

    fireEvent.click(button('司机'));
    await settle();
    expect(pressed('司机')).toBe(true);
    expect(queries(host)).toEqual([
      { kind: 'owner', q: '', scope: 'mine' },
      { kind: 'driver', q: '', scope: 'mine' },
    ]);
  });

  it('a manager switches between 我的 and 团队, and the scope follows', async () => {
    const host = contactsHost();
    view({ isManager: true });
    await settle();
    expect(pressed('我的')).toBe(false);
    expect(maybeButton('离职交接')).not.toBeNull();

    fireEvent.click(button('我的'));
    await settle();
    expect(pressed('团队')).toBe(true);
    fireEvent.click(button('司机'));
    await settle();
    fireEvent.click(button('团队'));
    await settle();
    expect(queries(host).map((q) => `${q.kind} ${q.scope}`)).toEqual([
      'owner mine',
      'owner team',
      'driver team',
      'driver mine',
    ]);
  });

  it('searches on Enter only, with the text as typed', async () => {
    const host = contactsHost();
    view();
    await settle();
    fireEvent.change(search(), { target: { value: ' 张 ' } });
    fireEvent.keyDown(search(), { key: 'a' });
    // Enter that picks an input method's candidate is no search.
    fireEvent.keyDown(search(), { key: 'Enter', isComposing: true });
    await settle();
    expect(queries(host)).toHaveLength(1);

    fireEvent.keyDown(search(), { key: 'Enter' });
    await settle();
    expect(queries(host)[1]).toEqual({ kind: 'owner', q: ' 张 ', scope: 'mine' });
  });

  it('draws each row with its tags and lines, and says so when the list is empty', async () => {
    contactsHost((q) =>
      q.kind === 'owner'
        ? {
            items: [
              {
                ...ZHANG,
                watched: true,
                phonePending: true,
                followStale: true,
                originName: '订单 F12',
                lastFollowAt: '2026-04-28 16:05:00',
              },
              { id: 3, kind: 'owner', name: '', phone: '13700003333', intakeLabel: '查货主' },
              'not a contact',
            ],
          }
        : {},
    );
    view();
    await settle();
    const [first, second] = Array.from(document.querySelectorAll('.contact-row'));
    expect(Array.from(first!.querySelectorAll('.tag')).map((t) => `${t.className}:${t.textContent}`)).toEqual([
      'tag accent:关注',
      'tag warn:改号待审',
      'tag warn:久未跟进',
    ]);
    expect(Array.from(first!.querySelectorAll('.meta')).map((m) => m.textContent)).toEqual([
      '138****1111',
      '来自 订单 F12',
      '自己录入 · 2026-04-28 16:05',
    ]);
    expect(second!.textContent).toBe('未命名13700003333查货主');

    fireEvent.click(button('司机'));
    expect(screen.getByText('加载中…')).toBeTruthy();
    await settle();
    expect(screen.getByText('没有联系人')).toBeTruthy();
  });

  it.each<[string, HostReply, string]>([
    ['the message', fail('500:通讯录维护中'), '通讯录维护中'],
    ['the fallback', fail('500:'), '通讯录加载失败'],
  ])('a failed load shows %s', async (_name, reply, text) => {
    contactsHost(reply as (q: Query) => unknown);
    view();
    await settle();
    expect(banners()).toEqual([`banner bad:${text}`]);
  });

  it('drops a list answer for a query since changed, and shows a seen list at once', async () => {
    const pending = { owner: [] as ReturnType<typeof deferred>[], driver: [] as ReturnType<typeof deferred>[] };
    contactsHost((q) => {
      const d = deferred();
      pending[q.kind as 'owner' | 'driver'].push(d);
      return d.promise;
    });
    view();
    fireEvent.click(button('司机'));
    pending.driver[0]!.resolve({ items: [{ id: 9, kind: 'driver', name: '赵师傅' }] });
    await settle();
    pending.owner[0]!.resolve({ items: [ZHANG] });
    await settle();
    expect(rows()).toEqual(['赵师傅']);

    fireEvent.click(button('货主'));
    pending.owner[1]!.resolve({ items: [LI] });
    await settle();
    expect(rows()).toEqual(['李四']);
    // Back to drivers: the last answer at once, refreshed when the new one comes.
    fireEvent.click(button('司机'));
    expect(rows()).toEqual(['赵师傅']);
    pending.driver[1]!.reject('500:出错了');
    fireEvent.click(button('货主'));
    expect(rows()).toEqual(['李四']);
    await settle();
    expect(banners()).toEqual([]);
  });

  it('warns of shippers without follow-up until 知道了, for as long as the view lives', async () => {
    const stale = (n: number) => ({ id: 10 + n, kind: 'owner', name: `货主${n}`, followStale: true });
    contactsHost((q) =>
      q.kind === 'owner'
        ? { items: [stale(1), ZHANG, stale(2)] }
        : { items: [{ id: 20, kind: 'driver', name: '赵师傅', followStale: true }] },
    );
    view();
    await settle();
    const text = '有 2 位货主已经 3 天没有跟进：货主1、货主2。请尽快写跟进。';
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(button('司机'));
    await settle();
    expect(screen.queryByText(/没有跟进/)).toBeNull();
    fireEvent.click(button('货主'));
    await settle();
    fireEvent.click(button('知道了'));
    expect(screen.queryByText(text)).toBeNull();
    fireEvent.click(button('司机'));
    fireEvent.click(button('货主'));
    await settle();
    expect(screen.queryByText(text)).toBeNull();
  });
});

describe('opening a contact', () => {
  it("empties the form and keeps 保存资料 off until the contact's own detail arrives; a late answer for another is dropped", async () => {
    const details = new Map<number, ReturnType<typeof deferred>[]>([
      [1, []],
      [2, []],
    ]);
    const host = contactsHost(undefined, {
      'api_call POST /contacts/detail': (args) => {
        const d = deferred();
        details.get(idOf(args))!.push(d);
        return d.promise;
      },
    });
    view();
    await settle();
    expect(screen.getByText('选择一位联系人')).toBeTruthy();

    await openRow('张三');
    expect(bodies(host, '/contacts/detail')).toEqual([{ id: 1, deviceId: 'dev-1' }]);
    expect(rows()).toEqual(['张三 (active)', '李四']);
    expect(formValues()).toEqual(['', '', '']);
    expect(saveButton().disabled).toBe(true);
    details.get(1)![0]!.resolve({ item: ZHANG });
    await settle();
    expect(formValues()).toEqual(['张三', '13800001111', '老客户']);
    expect(saveButton().disabled).toBe(false);

    // Back to 张三 and on to 李四 before either answer is in.
    await openRow('张三');
    expect(formValues()).toEqual(['', '', '']);
    await openRow('李四');
    expect(title()).toBe('李四');
    details.get(1)![1]!.resolve({ item: { ...ZHANG, name: '张三改' } });
    await settle();
    expect(formValues()).toEqual(['', '', '']);
    expect(saveButton().disabled).toBe(true);
    expect(title()).toBe('李四');

    details.get(2)![0]!.resolve({ item: { ...LI, note: '新备注' } });
    await settle();
    expect(formValues()).toEqual(['李四', '13900002222', '新备注']);
    expect(saveButton().disabled).toBe(false);
    fireEvent.change(formField('姓名'), { target: { value: '   ' } });
    expect(saveButton().disabled).toBe(true);
  });

  it.each<[string, HostReply, string]>([
    ['the message', fail('404:联系人不存在'), '联系人不存在'],
    ['the fallback', fail('500:'), '加载失败'],
  ])('a failed detail shows %s and leaves the form empty', async (_name, reply, text) => {
    contactsHost(undefined, { 'api_call POST /contacts/detail': reply });
    view();
    await settle();
    await openRow('张三');
    expect(banners()).toEqual([`banner bad:${text}`]);
    expect(formValues()).toEqual(['', '', '']);
    expect(saveButton().disabled).toBe(true);
  });

  it('shows the number change, the owner line, appointments and follow-ups; 撤回 fetches the contact again', async () => {
    const host = contactsHost(undefined, {
      'api_call POST /contacts/detail': () => ({
        item: { ...ZHANG, phonePending: true, originName: '订单 F12' },
        phoneChange: { status: 'pending', oldPhone: '13800001111', newPhone: '13900009999' },
        appointments: [{ id: 7, purpose: 'ship', scheduledAt: '2026-05-02 09:30:00', note: '带回单' }],
        followUps: [{ id: 1, content: '已报价', createdAt: '2026-04-30T08:15:00' }],
      }),
      'api_call POST /contacts/phone-change/cancel': () => ({}),
    });
    view();
    await settle();
    await openRow('张三');
    expect(screen.getByText('来自 订单 F12', { selector: '.contact-detail .meta' })).toBeTruthy();
    expect(screen.getByText('王经理 · 改号待审')).toBeTruthy();
    expect(screen.getByText('新号码待审核：13800001111 → 13900009999').parentElement!.className).toBe('banner row');
    expect(screen.getByText('预约发货', { selector: 'b' })).toBeTruthy();
    expect(screen.getByText('2026-05-02 09:30 · 带回单')).toBeTruthy();
    expect(screen.getByText('2026-04-30 08:15')).toBeTruthy();
    expect(screen.getByText('改电话会提交审核。通过之前，列表和拨打仍用现在的号码。')).toBeTruthy();
    // A shipper has no plate field.
    expect(within(form()).queryByLabelText('车牌')).toBeNull();

    fireEvent.click(button('撤回'));
    await settle();
    expect(bodies(host, '/contacts/phone-change/cancel')).toEqual([{ id: 1, deviceId: 'dev-1' }]);
    expect(host.apiCalls('/contacts/detail')).toHaveLength(2);
  });

  it('a rejected change shows in bad colours with its note and cannot be withdrawn', async () => {
    contactsHost(undefined, {
      'api_call POST /contacts/detail': () => ({
        item: ZHANG,
        phoneChange: { status: 'rejected', oldPhone: '1', newPhone: '2', reviewNote: '空号' },
      }),
    });
    view();
    await settle();
    await openRow('张三');
    expect(screen.getByText('电话修改被驳回：1 → 2 · 空号').parentElement!.className).toBe('banner bad row');
    expect(maybeButton('撤回')).toBeNull();
  });

  it.each<[string, string, string[], string]>([
    ['shippers', '货主', ['预约沟通', '预约发货'], '约沟通，或约下次发货。到点前本机提醒。'],
    ['drivers', '司机', ['预约沟通', '预约出车'], '约沟通，或约他什么时候能出车。到点前本机提醒。'],
  ])("the %s list sets the appointment's purposes and line", async (_name, kind, purposes, line) => {
    const driver = { id: 9, kind: 'driver', name: '赵师傅', plate: '苏E·7K392' };
    contactsHost((q) => ({ items: q.kind === 'driver' ? [driver] : [ZHANG] }), {
      'api_call POST /contacts/detail': (args) => ({ item: idOf(args) === 9 ? driver : ZHANG }),
    });
    view();
    await settle();
    fireEvent.click(button(kind));
    await settle();
    await openRow(kind === '司机' ? '赵师傅' : '张三');
    const group = screen.getByRole('group', { name: '预约类型' });
    expect(within(group).getAllByRole('button').map((b) => b.textContent)).toEqual(purposes);
    expect(screen.getByText(line)).toBeTruthy();
    expect(within(form()).queryByLabelText('车牌') !== null).toBe(kind === '司机');
  });

  it('opens a focused contact from its detail call alone; a failed focus is ignored', async () => {
    const host = contactsHost();
    view({ focusId: 2 });
    await settle();
    expect(bodies(host, '/contacts/detail')).toEqual([{ id: 2, deviceId: 'dev-1' }]);
    expect(title()).toBe('李四');
    expect(rows()).toEqual(['张三', '李四 (active)']);
    expect(saveButton().disabled).toBe(false);

    removeFakeHost();
    document.body.innerHTML = '';
    contactsHost(undefined, { 'api_call POST /contacts/detail': fail('404:联系人不存在') });
    view({ focusId: 5 });
    await settle();
    expect(banners()).toEqual([]);
    expect(screen.getByText('选择一位联系人')).toBeTruthy();
  });

  it('a focus answer that comes after the employee opened another contact is dropped', async () => {
    const focus = deferred();
    contactsHost(undefined, {
      'api_call POST /contacts/detail': (args) => (idOf(args) === 2 ? focus.promise : { item: ZHANG }),
    });
    view({ focusId: 2 });
    await settle();
    await openRow('张三');
    expect(title()).toBe('张三');
    await act(async () => focus.resolve({ item: LI }));
    await settle();
    expect(title()).toBe('张三');
    expect(rows()).toEqual(['张三 (active)', '李四']);
    expect(formValues()[0]).toBe('张三');
  });

  it('a focused driver brings the drivers list along', async () => {
    const driver = { id: 9, kind: 'driver', name: '赵师傅' };
    const host = contactsHost((q) => ({ items: q.kind === 'driver' ? [driver] : [ZHANG] }), {
      'api_call POST /contacts/detail': () => ({ item: driver }),
    });
    view({ focusId: 9 });
    await settle();
    expect(pressed('司机')).toBe(true);
    expect(rows()).toEqual(['赵师傅 (active)']);
    expect(queries(host).map((q) => q.kind)).toEqual(['owner', 'driver']);
  });
});

describe('actions on the open contact', () => {
  async function openZhang(replies: Record<string, HostReply>, props: Partial<ContactsViewProps> = {}) {
    const host = contactsHost(undefined, replies);
    const handles = view(props);
    await settle();
    await openRow('张三');
    return { host, ...handles };
  }

  it.each<[string, Raw, string]>([
    ["the backend's message", { message: '资料已更新', phonePending: true }, '资料已更新'],
    ['a number change under review', { phonePending: true }, '修改电话要后台审核。通过之前，列表仍用现在的号码。'],
    ['a pending flag that is only text', { phonePending: 'true' }, '已保存'],
    ['a plain save', {}, '已保存'],
  ])('saving shows %s, then reloads the list and the contact', async (_name, answer, text) => {
    const { host } = await openZhang({ 'api_call POST /contacts/update': () => answer });
    fireEvent.change(formField('姓名'), { target: { value: ' 张三丰 ' } });
    fireEvent.change(formField('电话'), { target: { value: '139-0000-8888' } });
    fireEvent.change(formField('备注'), { target: { value: ' 周一发货 ' } });
    expect(formField('电话').value).toBe('13900008888');
    fireEvent.click(saveButton());
    await settle();
    expect(bodies(host, '/contacts/update')).toEqual([
      { id: 1, name: '张三丰', phone: '13900008888', plate: '', note: '周一发货', deviceId: 'dev-1' },
    ]);
    expect(within(form()).getByText(text).className).toBe('banner ok');
    expect(queries(host)).toHaveLength(2);
    expect(host.apiCalls('/contacts/detail')).toHaveLength(2);
  });

  it.each<[string, HostReply, string]>([
    ['the message', fail('400:号码已在通讯录：李四'), '号码已在通讯录：李四'],
    ['the fallback', fail('500:'), '保存失败'],
  ])('a failed save shows %s', async (_name, reply, text) => {
    const { host } = await openZhang({ 'api_call POST /contacts/update': reply });
    fireEvent.click(saveButton());
    await settle();
    expect(banners()).toEqual([`banner bad:${text}`]);
    expect(queries(host)).toHaveLength(1);
  });

  it.each<[string, HostReply, string | null, string]>([
    ['a full number', () => ({ phone: '138 0000 1234' }), '13800001234', 'banner ok:号码已复制：13800001234'],
    ['a masked number', () => ({ phone: '138****12' }), null, 'banner bad:获取号码失败'],
    ['no number', () => ({}), null, 'banner bad:获取号码失败'],
    ['a refusal', fail('403:无权拨打'), null, 'banner bad:无权拨打'],
    ['a failure without message', fail('500:'), null, 'banner bad:取号失败'],
  ])('复制号码 with %s', async (_name, reply, copied, banner) => {
    const { host } = await openZhang({ 'api_call POST /contacts/dial': reply });
    fireEvent.click(button('复制号码'));
    await settle();
    expect(bodies(host, '/contacts/dial')).toEqual([{ id: 1, deviceId: 'dev-1' }]);
    expect(clipboard.writeText.mock.calls).toEqual(copied ? [[copied]] : []);
    expect(banners()).toEqual([banner]);
  });

  it('watches and unwatches, reloading the list each time', async () => {
    const { host } = await openZhang({ 'api_call POST /contacts/flags': () => ({}) });
    fireEvent.click(within(document.querySelector('.contact-detail')!).getByRole('button', { name: '关注' }));
    await settle();
    expect(banners()).toEqual(['banner ok:已关注']);
    fireEvent.click(button('取消关注'));
    await settle();
    expect(banners()).toEqual(['banner ok:已取消关注']);
    expect(bodies(host, '/contacts/flags')).toEqual([
      { id: 1, watched: true, deviceId: 'dev-1' },
      { id: 1, watched: false, deviceId: 'dev-1' },
    ]);
    expect(queries(host)).toHaveLength(3);

    host.replies['api_call POST /contacts/flags'] = fail('500:');
    fireEvent.click(button('关注'));
    await settle();
    expect(banners()).toEqual(['banner bad:操作失败']);
  });

  it('deletes at once: nothing is open and the list reloads', async () => {
    const { host } = await openZhang({ 'api_call POST /contacts/delete': fail('500:') });
    fireEvent.click(button('删除'));
    await settle();
    expect(banners()).toEqual(['banner bad:删除失败']);
    host.replies['api_call POST /contacts/delete'] = () => ({});
    fireEvent.click(button('删除'));
    await settle();
    expect(bodies(host, '/contacts/delete')).toEqual([
      { id: 1, deviceId: 'dev-1' },
      { id: 1, deviceId: 'dev-1' },
    ]);
    expect(screen.getByText('选择一位联系人')).toBeTruthy();
    expect(queries(host)).toHaveLength(2);
  });

  it('saves a follow-up trimmed and shows the answer; a failure keeps the text', async () => {
    const { host } = await openZhang({ 'api_call POST /contacts/follow-ups': fail('500:') });
    const field = within(screen.getByRole('region', { name: '跟进' })).getByRole<HTMLTextAreaElement>('textbox');
    expect(button('保存跟进').disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  ' } });
    expect(button('保存跟进').disabled).toBe(true);
    fireEvent.change(field, { target: { value: ' 明天再打 ' } });
    fireEvent.click(button('保存跟进'));
    await settle();
    expect(banners()).toEqual(['banner bad:保存失败']);
    expect(field.value).toBe(' 明天再打 ');

    // The follow-ups come back as `items` when the answer has no `followUps`.
    host.replies['api_call POST /contacts/follow-ups'] = () => ({
      items: [{ id: 4, content: '明天再打', createdAt: '2026-05-01 10:00:00' }],
    });
    fireEvent.click(button('保存跟进'));
    await settle();
    expect(bodies(host, '/contacts/follow-ups')[1]).toEqual({ id: 1, content: '明天再打', deviceId: 'dev-1' });
    expect(field.value).toBe('');
    expect(banners()).toEqual([]);
    expect(screen.getByText('明天再打')).toBeTruthy();
    expect(screen.getByText('2026-05-01 10:00')).toBeTruthy();
  });

  it.each<[string, Raw, ReminderOutcome, CalendarOutcome, number, string[]]>([
    [
      'notifications allowed',
      { appointment: { id: 51 } },
      'armed',
      'saved',
      51,
      ['banner ok:已记下预约，到点前 30 分钟本机提醒；日历文件已下载'],
    ],
    [
      'notifications refused',
      { appointment: { id: '52' } },
      'not_allowed',
      'saved',
      52,
      ['banner ok:已记下预约。请允许通知后，到点前才会本机提醒'],
    ],
    [
      'no appointment id: keyed by now',
      {},
      'armed',
      'saved',
      NOW,
      ['banner ok:已记下预约，到点前 30 分钟本机提醒；日历文件已下载'],
    ],
    // Only what happened is said.
    ['a time within half an hour: no reminder', { appointment: { id: 53 } }, 'none', 'saved', 53, ['banner ok:已记下预约；日历文件已下载']],
    ['a time already past: neither', { appointment: { id: 54 } }, 'none', 'none', 54, ['banner ok:已记下预约']],
    [
      'a calendar file the host could not save',
      { appointment: { id: 55 } },
      'armed',
      'failed',
      55,
      ['banner bad:日历文件保存失败', 'banner ok:已记下预约，到点前 30 分钟本机提醒'],
    ],
  ])('books an appointment with %s', async (_name, answer, reminder, file, reminderId, shown) => {
    remind.mockResolvedValue(reminder);
    calendar.mockResolvedValue(file);
    const { host } = await openZhang({ 'api_call POST /contacts/appointments': () => answer });
    expect(button('记下预约').disabled).toBe(true);
    fireEvent.click(button('预约发货'));
    fireEvent.change(screen.getByLabelText('预约时间'), { target: { value: '2026-05-02T09:30' } });
    fireEvent.click(button('记下预约'));
    await settle();
    expect(bodies(host, '/contacts/appointments')).toEqual([
      { id: 1, purpose: 'ship', scheduledAt: '2026-05-02 09:30', note: '', deviceId: 'dev-1' },
    ]);
    expect(remind.mock.calls).toEqual([[reminderId, '张三', '预约发货', '2026-05-02 09:30', '']]);
    expect(calendar.mock.calls).toEqual([['预约发货 · 张三', '2026-05-02 09:30']]);
    expect(banners()).toEqual(shown);
    expect(screen.getByLabelText<HTMLInputElement>('预约时间').value).toBe('');
    expect(pressed('预约沟通')).toBe(true);
    expect(host.apiCalls('/contacts/detail')).toHaveLength(2);
  });

  it('an unnamed contact is 联系人 in the calendar title; a failed booking reminds of nothing', async () => {
    const host = contactsHost(() => ({ items: [{ id: 4, kind: 'owner', name: '' }] }), {
      'api_call POST /contacts/detail': () => ({ item: { id: 4, kind: 'owner', name: '' } }),
      'api_call POST /contacts/appointments': fail('400:时间已过'),
    });
    view();
    await settle();
    await openRow('未命名');
    fireEvent.change(screen.getByLabelText('预约时间'), { target: { value: '2026-05-02T09:30' } });
    fireEvent.click(button('记下预约'));
    await settle();
    expect(banners()).toEqual(['banner bad:时间已过']);
    expect([remind.mock.calls.length, calendar.mock.calls.length]).toEqual([0, 0]);

    host.replies['api_call POST /contacts/appointments'] = () => ({ appointment: { id: 3 } });
    fireEvent.click(button('记下预约'));
    await settle();
    expect(remind.mock.calls).toEqual([[3, '', '预约沟通', '2026-05-02 09:30', '']]);
    expect(calendar.mock.calls).toEqual([['预约沟通 · 联系人', '2026-05-02 09:30']]);
  });

  it.each<[string, HostReply, string[], number]>([
    ['cancels it, drops its reminders and fetches the contact again', () => ({}), [], 1],
    ['shows the message of a refusal', fail('400:预约已开始'), ['banner bad:预约已开始'], 0],
    ['falls back to 取消失败', fail('500:'), ['banner bad:取消失败'], 0],
  ])('取消 on an appointment %s', async (_name, reply, shown, dropped) => {
    const { host } = await openZhang({
      'api_call POST /contacts/detail': () => ({
        item: ZHANG,
        appointments: [{ id: 7, purpose: 'talk', scheduledAt: '2026-05-02 09:30:00' }],
      }),
      'api_call POST /contacts/appointments/cancel': reply,
    });
    fireEvent.click(button('取消'));
    await settle();
    expect(bodies(host, '/contacts/appointments/cancel')).toEqual([{ appointmentId: 7, deviceId: 'dev-1' }]);
    expect(banners()).toEqual(shown);
    expect(unremind.mock.calls).toEqual(dropped ? [[7]] : []);
    expect(host.apiCalls('/contacts/detail')).toHaveLength(1 + dropped);
  });
});

describe('dialogs', () => {
  it('新建 follows the list kind and sends the fields as typed; a failure stays in the dialog', async () => {
    const host = contactsHost(undefined, { 'api_call POST /contacts': fail('400:姓名不能为空') });
    view();
    await settle();
    fireEvent.click(button('新建'));
    const box = dialog('新建货主');
    expect(within(box).queryByLabelText('车牌')).toBeNull();
    fireEvent.click(within(box).getByRole('button', { name: '关闭' }));

    fireEvent.click(button('司机'));
    await settle();
    fireEvent.click(button('新建'));
    const driverBox = dialog('新建司机');
    const input = (label: string) => within(driverBox).getByLabelText<HTMLInputElement>(label);
    fireEvent.change(input('姓名'), { target: { value: ' 赵师傅 ' } });
    fireEvent.change(input('电话'), { target: { value: '138 0000 1234' } });
    fireEvent.change(input('车牌'), { target: { value: '苏E·7K392 ' } });
    fireEvent.change(input('备注'), { target: { value: '9米6' } });
    expect(input('电话').value).toBe('13800001234');
    fireEvent.click(within(driverBox).getByRole('button', { name: '保存' }));
    await settle();
    expect(within(driverBox).getByText('姓名不能为空').className).toBe('banner bad');
    expect(queries(host)).toHaveLength(2);

    host.replies['api_call POST /contacts'] = () => ({});
    fireEvent.click(within(driverBox).getByRole('button', { name: '保存' }));
    await settle();
    expect(bodies(host, '/contacts')[1]).toEqual({
      kind: 'driver',
      name: ' 赵师傅 ',
      phone: '13800001234',
      plate: '苏E·7K392 ',
      note: '9米6',
      deviceId: 'dev-1',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(queries(host)).toHaveLength(3);
  });

  it.each<[string, HostReply, string]>([
    ['none', () => ({ items: [] }), '没有你名下与这个号码关联的订单。'],
    ['a failure', fail('500:'), '加载失败'],
  ])('相关订单 with %s', async (_name, reply, text) => {
    contactsHost(undefined, { 'api_call POST /contacts/related-orders': reply });
    view();
    await settle();
    await openRow('张三');
    fireEvent.click(button('相关订单'));
    await settle();
    expect(within(dialog('张三的订单')).getByText(text)).toBeTruthy();
  });

  it('相关订单 lists the orders and opens the one pressed', async () => {
    const host = contactsHost(undefined, {
      'api_call POST /contacts/related-orders': () => ({
        items: [
          { id: 31, orderNo: 'F31', statusLabel: '跟单中', origin: '济南', dest: '上海', shipperName: '华通物流' },
          { id: 32, origin: '', dest: '南京' },
        ],
      }),
    });
    const { onOpenOrder } = view();
    await settle();
    await openRow('张三');
    fireEvent.click(button('相关订单'));
    await settle();
    const box = dialog('张三的订单');
    expect(bodies(host, '/contacts/related-orders')).toEqual([{ id: 1, deviceId: 'dev-1' }]);
    expect(within(box).getByText('只显示你自己名下、和这个号码有关的订单。')).toBeTruthy();
    expect(Array.from(box.querySelectorAll('.related-order')).map((r) => r.textContent)).toEqual([
      'F31跟单中济南 → 上海华通物流',
      '订单#32— → 南京',
    ]);
    fireEvent.click(within(box).getByText('订单#32'));
    expect(onOpenOrder).toHaveBeenCalledWith(32);
  });

  it("划转 never offers the contact's owner and moves the contact at once", async () => {
    const host = contactsHost(undefined, {
      'api_call GET /contacts/assignees': () => ({
        items: [{ id: 3, name: '王经理' }, { id: 4, name: '李娜' }, { id: 5 }],
      }),
      'api_call POST /contacts/transfer': fail('500:'),
    });
    view({ isManager: true });
    await settle();
    await openRow('张三');
    fireEvent.click(button('划转'));
    await settle();
    const box = dialog('划转张三');
    expect(host.apiCalls('/contacts/assignees')[0]?.args.query).toEqual({});
    expect(within(box).getByText('划转后，这名客户只出现在新跟进人的通讯录里。')).toBeTruthy();
    expect(within(box).getAllByRole('button').map((b) => b.textContent)).toEqual(['关闭', '李娜', '同事 #5']);

    fireEvent.click(within(box).getByRole('button', { name: '李娜' }));
    await settle();
    expect(within(box).getByText('划转失败')).toBeTruthy();

    host.replies['api_call POST /contacts/transfer'] = () => ({});
    fireEvent.click(within(box).getByRole('button', { name: '李娜' }));
    await settle();
    expect(bodies(host, '/contacts/transfer')[1]).toEqual({ id: 1, toEmployeeId: 4, deviceId: 'dev-1' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('选择一位联系人')).toBeTruthy();
    expect(banners()).toEqual(['banner ok:已把张三划给李娜']);
    expect(queries(host)).toHaveLength(2);
  });

  it('a 划转 that went through clears an earlier error', async () => {
    contactsHost(undefined, {
      'api_call POST /contacts/dial': fail('500:'),
      'api_call GET /contacts/assignees': () => ({ items: [{ id: 4, name: '李娜' }] }),
      'api_call POST /contacts/transfer': () => ({}),
    });
    view({ isManager: true });
    await settle();
    await openRow('张三');
    fireEvent.click(button('复制号码'));
    await settle();
    expect(banners()).toEqual(['banner bad:取号失败']);
    fireEvent.click(button('划转'));
    await settle();
    fireEvent.click(within(dialog('划转张三')).getByRole('button', { name: '李娜' }));
    await settle();
    expect(banners()).toEqual(['banner ok:已把张三划给李娜']);
  });

  it.each<[string, HostReply, string]>([
    ['only the owner', () => ({ items: [{ id: 3, name: '王经理' }] }), '没有可接手的同事。'],
    ['a failed load', fail('500:'), '加载同事失败'],
  ])('划转 with %s', async (_name, reply, text) => {
    contactsHost(undefined, { 'api_call GET /contacts/assignees': reply });
    view({ isManager: true });
    await settle();
    await openRow('张三');
    fireEvent.click(button('划转'));
    await settle();
    expect(within(dialog('划转张三')).getByText(text)).toBeTruthy();
  });

  it('离职交接 waits for two different colleagues, reads 划转中… while sending and reports 0 without `moved`', async () => {
    const send = deferred();
    const host = contactsHost(undefined, {
      'api_call GET /contacts/assignees': (args) =>
        (args.query as Query).inactive === '1'
          ? { items: [{ id: 6, name: '王五' }, { id: 4, name: '李娜' }] }
          : { items: [{ id: 4, name: '李娜' }, { id: 7, name: '周七' }] },
      'api_call POST /contacts/transfer-all': () => send.promise,
    });
    view({ isManager: true });
    await settle();
    await openRow('张三');
    fireEvent.click(button('离职交接'));
    await settle();
    const box = dialog('离职交接');
    const giver = (name: string) => within(within(box).getByRole('region', { name: '交出' })).getByRole('button', { name });
    const taker = (name: string) => within(within(box).getByRole('region', { name: '接手' })).getByRole('button', { name });
    const confirm = () => within(box).getByRole<HTMLButtonElement>('button', { name: /确认交接|划转中…/ });
    expect(host.apiCalls('/contacts/assignees').map((c) => c.args.query)).toEqual([{ inactive: '1' }, {}]);

    expect(confirm().disabled).toBe(true);
    fireEvent.click(giver('李娜'));
    expect(confirm().disabled).toBe(true);
    fireEvent.click(taker('李娜'));
    expect(giver('李娜').getAttribute('aria-pressed')).toBe('true');
    expect(confirm().disabled).toBe(true);
    fireEvent.click(giver('王五'));
    expect(confirm().disabled).toBe(false);

    fireEvent.click(confirm());
    await settle();
    expect(confirm().textContent).toBe('划转中…');
    expect(confirm().disabled).toBe(true);
    expect(bodies(host, '/contacts/transfer-all')).toEqual([{ fromEmployeeId: 6, toEmployeeId: 4, deviceId: 'dev-1' }]);
    send.resolve({});
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    // About the list, not the open contact: over the list, not in its form.
    expect(banners()).toEqual(['banner ok:已把王五的 0 名客户划给李娜']);
    expect(within(form()).queryByText(/已把/)).toBeNull();
    expect(queries(host)).toHaveLength(2);
  });

  it('离职交接: a failure enables the button again; an empty side says so', async () => {
    contactsHost(undefined, {
      'api_call GET /contacts/assignees': (args) =>
        (args.query as Query).inactive === '1' ? { items: [{ id: 6, name: '王五' }] } : { items: [{ id: 4, name: '李娜' }] },
      'api_call POST /contacts/transfer-all': fail('500:'),
    });
    view({ isManager: true });
    await settle();
    fireEvent.click(button('离职交接'));
    await settle();
    const box = dialog('离职交接');
    fireEvent.click(within(box).getByRole('button', { name: '王五' }));
    fireEvent.click(within(box).getByRole('button', { name: '李娜' }));
    fireEvent.click(within(box).getByRole('button', { name: '确认交接' }));
    await settle();
    expect(within(box).getByText('交接失败')).toBeTruthy();
    expect(within(box).getByRole<HTMLButtonElement>('button', { name: '确认交接' }).disabled).toBe(false);

    fireEvent.click(within(box).getByRole('button', { name: '关闭' }));
    removeFakeHost();
    contactsHost(undefined, { 'api_call GET /contacts/assignees': () => ({ items: [] }) });
    fireEvent.click(button('离职交接'));
    await settle();
    expect(within(dialog('离职交接')).getAllByText('没有可选同事')).toHaveLength(2);
  });
});

it('shows backend text as text', async () => {
  const evil = { ...ZHANG, name: HOSTILE, note: HOSTILE, originName: HOSTILE, ownerName: '<b>x</b>' };
  contactsHost(() => ({ items: [evil] }), {
    'api_call POST /contacts/detail': () => ({
      item: evil,
      phoneChange: { status: 'rejected', oldPhone: HOSTILE, newPhone: '2', reviewNote: '<script>x</script>' },
      followUps: [{ id: 1, content: HOSTILE }],
      appointments: [{ id: 2, purpose: HOSTILE, note: HOSTILE }],
    }),
    'api_call POST /contacts/update': () => ({ message: HOSTILE }),
  });
  view();
  await settle();
  await openRow(HOSTILE);
  expect(title()).toBe(HOSTILE);
  expect(formField('备注').value).toBe(HOSTILE);
  fireEvent.click(saveButton());
  await settle();
  expect(within(form()).getByText(HOSTILE, { selector: '.banner' }).className).toBe('banner ok');
  expect(document.querySelector('img, script, b:not(.grow)')).toBeNull();
});

// Drawing dozens of rows takes jsdom a while on a busy machine: these wait longer.
describe('keeping the place on a reload', { timeout: 20_000 }, () => {
  // A long shipper list, all drawn and scrolled far down; the reload after
  // the action is held back so the list can be looked at when it lands.
  const MANY: Raw[] = Array.from({ length: 60 }, (_, i) => ({ id: 100 + i, kind: 'owner', name: `客户${i}` }));
  const listPane = () => document.querySelector('.contacts-view .split .pane') as HTMLElement;
  const row = (name: string) => screen.getByText(name, { selector: '.contact-row .card-title' }).closest('button');

  it('a follow-up far down keeps every row drawn, the same row nodes and the scroll; another kind goes back to the top', async () => {
    const reload = deferred<unknown>();
    let loads = 0;
    contactsHost(
      (query) => {
        if (query.kind === 'driver') return { items: MANY };
        return loads++ === 0 ? { items: MANY } : reload.promise;
      },
      {
        'api_call POST /contacts/detail': (args) => ({ item: MANY.find((c) => c.id === idOf(args)), followUps: [] }),
        'api_call POST /contacts/follow-ups': () => ({ items: [{ id: 4, content: '明天再打' }] }),
      },
    );
    view();
    await waitFor(() => expect(rows()).toHaveLength(60), { timeout: 10_000 });
    await openRow('客户50');
    const worked = row('客户50');
    const neighbour = row('客户49');
    listPane().scrollTop = 4000;

    const field = within(screen.getByRole('region', { name: '跟进' })).getByRole<HTMLTextAreaElement>('textbox');
    fireEvent.change(field, { target: { value: '明天再打' } });
    fireEvent.click(button('保存跟进'));
    await settle();
    expect(rows()).toHaveLength(60);
    const followed = MANY.map((c) => (c.id === 150 ? { ...c, lastFollowUp: '明天再打' } : c));
    await act(async () => reload.resolve({ items: followed }));
    expect(rows()).toHaveLength(60);
    expect(row('客户50')).toBe(worked);
    expect(row('客户49')).toBe(neighbour);
    expect(rows()[50]).toBe('客户50 (active)');
    expect(listPane().scrollTop).toBe(4000);

    fireEvent.click(button('司机'));
    await settle();
    expect(listPane().scrollTop).toBe(0);
  });
});
