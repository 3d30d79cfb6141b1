// Every row holds under TZ=UTC and TZ=America/New_York: the dialog dates
// "明天" by the day in China, never by the machine's zone.

import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession, type Session } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { OrdersView } from '../OrdersView';
import { OrderEntryDialog } from './OrderEntryDialog';

// 2026-05-06 12:00 in China, a Wednesday.
const WEDNESDAY_NOON = () => Date.UTC(2026, 4, 6, 4, 0);

const FIELDS = ['联系人', '电话', '出发地', '目的地', '货物', '吨数', '车型', '车长', '装货时间', '运费', '备注'];

let session: Session;

beforeEach(() => {
  localStorage.clear();
  session = sessionFromAnswer({ token: 'tok', employee: { id: 3 } });
  writeSession(session);
});

afterEach(() => {
  removeFakeHost();
});

const settle = () => act(async () => {});

function openDialog(reply: HostReply = () => ({}), now = WEDNESDAY_NOON) {
  const host = installFakeHost({ 'api_call POST /orders/self': reply });
  const onClose = vi.fn();
  const onCreated = vi.fn();
  render(<OrderEntryDialog onClose={onClose} onCreated={onCreated} now={now} />);
  return { host, onClose, onCreated };
}

const pasteBox = () => screen.getByLabelText<HTMLTextAreaElement>('一句话');
const field = (label: string) => screen.getByLabelText<HTMLInputElement | HTMLTextAreaElement>(label);
const formValues = () => FIELDS.map((label) => field(label).value);
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const submitButton = () => screen.getByRole<HTMLButtonElement>('button', { name: /录入并找车|录入中…/ });

function paste(text: string) {
  fireEvent.change(pasteBox(), { target: { value: text } });
  press('识别并填入');
}

function type(values: Record<string, string>) {
  for (const [label, value] of Object.entries(values)) fireEvent.change(field(label), { target: { value } });
}

describe('reading a message into the form', () => {
  it('opens with an empty form and the paste box focused', () => {
    openDialog();
    expect(screen.getByRole('dialog', { name: '录入订单' })).toBeTruthy();
    expect(pasteBox().placeholder).toBe('贴微信里的一段话，或按下面模板改一改');
    expect(document.activeElement).toBe(pasteBox());
    expect(formValues()).toEqual(FIELDS.map(() => ''));
  });

  // Fields in the order of FIELDS; dates from Wednesday 2026-05-06.
  it.each<[string, string[]]>([
    ['空格', ['张三', '13800138000', '上海', '广州', '钢材', '20', '高栏', '13', '2026-05-07', '8000', '']],
    ['口语', ['李四', '13900001111', '杭州', '成都', '普货', '32', '厢货', '9.6', '2026-05-08', '12000', '要雨布']],
    ['斜杠', ['王五', '18612345678', '北京', '天津', '设备', '5', '平板', '4.2', '2026-05-06', '3000', '']],
    ['分行', ['张三', '13800138000', '上海', '广州', '钢材', '20', '高栏', '13', '2026-05-07', '8000', '要雨布']],
  ])('the "%s" template fills the box and the form at once', (label, expected) => {
    openDialog();
    press(label);
    expect(pasteBox().value).not.toBe('');
    expect(formValues()).toEqual(expected);
    expect(screen.getByRole('status').className).toBe('banner ok');
  });

  it('says what it filled and names the leftovers; a new parse overwrites every field', () => {
    openDialog();
    press('空格');
    expect(screen.getByText(/^已填入/).textContent).toBe(
      '已填入张三、13800138000、上海→广州、钢材、20吨、高栏、13米、2026-05-07、运费8000。请再核对下面的格子。',
    );
    paste('赵六 13912345678 临沂到义乌 纸箱 8吨 加急');
    expect(screen.getByText(/^已填入/).textContent).toBe(
      '已填入赵六、13912345678、临沂→义乌、纸箱、8吨。请再核对下面的格子。没放进格子的：加急',
    );
    expect(formValues()).toEqual(['赵六', '13912345678', '临沂', '义乌', '纸箱', '8', '', '', '', '', '']);
  });

  it('a message with nothing in it leaves the form as it was', () => {
    openDialog();
    press('斜杠');
    type({ 运费: '3500' });
    const before = formValues();
    paste('微信说了，帮我记一下');
    expect(screen.queryByText(/^已填入/)).toBeNull();
    expect(screen.getByText('没认出内容。可以按模板写，也可以直接说姓名、电话和从哪到哪。').className).toBe(
      'banner bad',
    );
    expect(formValues()).toEqual(before);
    // A parse that works clears the complaint.
    press('空格');
    expect(screen.queryByText(/^没认出内容/)).toBeNull();
  });

  it.each<[string, number, string]>([
    ['23:30 UTC on 1 May, already 2 May in China', Date.UTC(2026, 4, 1, 23, 30), '2026-05-03'],
    ['15:59 UTC on 1 May, still 1 May in China', Date.UTC(2026, 4, 1, 15, 59), '2026-05-02'],
  ])('"明天" is counted from the day in China (%s)', (_name, at, expected) => {
    openDialog(undefined, () => at);
    paste('明天');
    expect(field('装货时间').value).toBe(expected);
  });

  it('the phone input keeps digits only', () => {
    openDialog();
    type({ 电话: '+86 138-0013-8000' });
    expect(field('电话').value).toBe('8613800138000');
  });
});

describe('submitting', () => {
  it.each<[string, Record<string, string>]>([
    ['no contact', { 联系人: '  ' }],
    ['a six-digit phone', { 电话: '123456' }],
    ['no origin', { 出发地: ' ' }],
    ['no destination', { 目的地: '' }],
  ])('refuses %s before calling the backend', async (_name, change) => {
    const { host, onCreated } = openDialog();
    press('空格');
    type(change);
    press('录入并找车');
    await settle();
    expect(screen.getByText('联系人、电话、出发地、目的地要填全').className).toBe('banner bad');
    expect(host.apiCalls()).toHaveLength(0);
    expect(onCreated).not.toHaveBeenCalled();
  });

  it.each<[string, Record<string, string>, string]>([
    ['a weight in words', { 吨数: '二十' }, '吨数不对'],
    ['a freight per truck', { 运费: '8000元/车' }, '运费不对'],
  ])('refuses %s by the field\'s name before calling the backend', async (_name, change, text) => {
    const { host, onCreated } = openDialog();
    press('空格');
    type(change);
    press('录入并找车');
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(host.apiCalls()).toHaveLength(0);
    expect(onCreated).not.toHaveBeenCalled();
    expect(submitButton().disabled).toBe(false);
  });

  it('posts the corrected form, waits as "录入中…", then hands over the new order', async () => {
    const answer = deferred();
    const { host, onClose, onCreated } = openDialog(() => answer.promise);
    type({
      联系人: ' 王经理 ',
      电话: '0315-2345678',
      出发地: ' 河北唐山 ',
      目的地: '江苏苏州',
      货物: '',
      吨数: '20吨',
      车型: ' 高低板 ',
      车长: '13',
      装货时间: '2026-05-03',
      运费: '1.2万',
      备注: ' 要雨布 ',
    });
    press('录入并找车');
    await settle();
    expect(host.apiCalls('/orders/self')[0]?.args.body).toEqual({
      contactName: '王经理',
      contactPhone: '03152345678',
      origin: '河北唐山',
      dest: '江苏苏州',
      cargoName: '',
      vehicleType: '高低板',
      vehicleLength: '13',
      loadingTime: '2026-05-03',
      remark: '要雨布',
      weightTons: 20,
      freightAmount: 12000,
    });
    expect(submitButton().textContent).toBe('录入中…');
    expect(submitButton().disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();

    answer.resolve({ order: { id: 42, status: 'order_following', selfEntered: true } });
    await settle();
    expect(onCreated).toHaveBeenCalledTimes(1);
    expect(onCreated.mock.calls[0]?.[0]).toMatchObject({ id: 42, selfEntered: true });
  });

  it.each<[string, HostReply, string]>([
    [
      'the backend refusal',
      () => {
        throw '409:这单刚录过，请到跟单中查看';
      },
      '这单刚录过，请到跟单中查看',
    ],
    [
      'a failure without a message',
      () => {
        throw '0:';
      },
      '录入失败',
    ],
    ['an answer without an order', () => ({ order: { id: 0 } }), '录入失败'],
  ])('shows %s and lets the employee try again', async (_name, reply, text) => {
    const { onCreated } = openDialog(reply);
    press('空格');
    press('录入并找车');
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(submitButton().textContent).toBe('录入并找车');
    expect(submitButton().disabled).toBe(false);
    expect(onCreated).not.toHaveBeenCalled();
    expect(field('联系人').value).toBe('张三');
  });
});

describe('closing', () => {
  it.each<[string, () => void]>([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['"关闭"', () => press('关闭')],
  ])('%s closes the dialog', (_name, close) => {
    const { onClose } = openDialog();
    press('空格');
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('from the orders view', () => {
  it('lands on the new order under "跟单中"', async () => {
    const created = { id: 42, status: 'order_following', selfEntered: true, origin: '上海', dest: '广州' };
    let listed: unknown[] = [];
    const host = installFakeHost({
      'api_call GET /orders': () => ({ items: listed }),
      'api_call GET /orders/42': () => ({ order: created, followUps: [] }),
      'api_call POST /orders/self': () => {
        listed = [created];
        return { order: created };
      },
    });
    render(<OrdersView session={session} focus={null} onFocusConsumed={() => {}} entryDialog={OrderEntryDialog} />);
    await settle();
    press('录入订单');
    press('空格');
    press('录入并找车');
    await settle();
    await settle();
    expect(screen.queryByRole('dialog', { name: '录入订单' })).toBeNull();
    expect(screen.getByRole('button', { name: '跟单中', pressed: true })).toBeTruthy();
    expect(host.apiCalls('/orders').at(-1)?.args.query).toMatchObject({ tab: 'following' });
    expect(host.apiCalls('/orders/42')).toHaveLength(1);
    expect(screen.getByText('自录 · 员工自己录入')).toBeTruthy();
  });
});
