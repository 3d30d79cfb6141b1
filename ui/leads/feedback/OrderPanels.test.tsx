import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { normalizeOrder, type Order } from '../../orders';
import { downloadCalendarFile, scheduleLeadReminder } from '../reminders';
import { ContactResultDialog } from './ContactResultDialog';
import { OrderLeadFeedbackPanel } from './OrderLeadFeedbackPanel';

// npm test runs this file under two machine zones (UTC and America/New_York);
// next-contact times are UTC+8 wall-clock texts either way.

vi.mock('../reminders', () => ({
  scheduleLeadReminder: vi.fn(async () => true),
  downloadCalendarFile: vi.fn(() => true),
}));

function order(fields: Record<string, unknown> = {}): Order {
  return normalizeOrder({ id: 7, status: 'order_following', ...fields })!;
}

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(async () => {});
const fail = (text: string) => () => {
  throw text;
};
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const pick = (label: string) =>
  fireEvent.click(within(screen.getByRole('group', { name: '反馈结果' })).getByRole('button', { name: label }));

describe('order lead-feedback panel', () => {
  function renderPanel(fields: Record<string, unknown>, reply: HostReply = () => ({})) {
    const host = installFakeHost({ 'api_call POST /orders/7/lead-feedback': reply });
    const onSaved = vi.fn();
    render(<OrderLeadFeedbackPanel order={order(fields)} onSaved={onSaved} />);
    return { host, onSaved };
  }

  it('sends 信息部 as an invalid lead with that reason, once for a double click', async () => {
    const answer = deferred();
    const { host, onSaved } = renderPanel({}, () => answer.promise);
    expect(screen.getByRole('heading', { name: '线索反馈' })).toBeTruthy();
    pick('信息部');
    fireEvent.change(screen.getByPlaceholderText('备注，可空'), { target: { value: '中介' } });
    fireEvent.click(button('提交反馈'));
    fireEvent.click(button('提交中…'));
    await settle();
    expect(button('提交中…')).toHaveProperty('disabled', true);
    answer.resolve({});
    await settle();
    expect(host.apiCalls('/orders/7/lead-feedback').map((c) => c.args.body)).toEqual([
      { result: 'invalid', nextContactOn: '', note: '中介', blacklistReason: 'from_info_dept' },
    ]);
    expect(onSaved.mock.calls).toEqual([['线索反馈已提交']]);
    // The order side sets no local reminder, whatever the time.
    expect(scheduleLeadReminder).not.toHaveBeenCalled();
    expect(downloadCalendarFile).not.toHaveBeenCalled();
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    [
      'an invalid lead from 信息部 reopens on 信息部',
      { result: 'invalid', resultLabel: '空号或不是货主', blacklistReason: 'from_info_dept' },
      '信息部',
      '空号或不是货主',
    ],
    ['a plain invalid lead stays invalid', { result: 'invalid', resultLabel: '' }, '空号或不是货主', 'invalid'],
    [
      'a time-taking result with its time',
      { result: 'idle', resultLabel: '这阵不发', nextContactOn: '2026-05-02 09:30:15', note: '<b>月底</b>' },
      '这阵不发',
      '这阵不发 · 下次 2026-05-02 09:30:15 · <b>月底</b>',
    ],
  ])('%s', (_name, leadFeedback, pressed, note) => {
    renderPanel({ leadFeedback });
    expect(screen.getByRole('button', { name: pressed, pressed: true })).toBeTruthy();
    expect(document.querySelector('.note')?.textContent).toBe(note);
    expect(button('再次反馈')).toBeTruthy();
    expect(document.querySelector('b')).toBeNull();
  });

  it('refuses booked without a time and shows a refusal', async () => {
    let failure = '';
    const { host, onSaved } = renderPanel({}, () => {
      if (failure) throw failure;
      return {};
    });
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(screen.getByText('约了下次发货时要填写日期和时间').className).toBe('banner bad');
    expect(host.apiCalls('/orders/7/lead-feedback')).toHaveLength(0);
    fireEvent.change(screen.getByLabelText('约定时间'), { target: { value: '2026-05-02T09:30' } });
    failure = '500:';
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(screen.getByText('提交失败').className).toBe('banner bad');
    failure = '409:订单已结束';
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(screen.getByText('订单已结束')).toBeTruthy();
    expect(host.apiCalls('/orders/7/lead-feedback')[0]?.args.body).toMatchObject({
      result: 'booked',
      nextContactOn: '2026-05-02 09:30',
      blacklistReason: '',
    });
    expect(onSaved).not.toHaveBeenCalled();
  });
});

describe('contact-result dialog', () => {
  // 2026-05-02 00:30 and 2026-05-01 23:00 in UTC+8.
  const AT_0030 = Date.UTC(2026, 4, 1, 16, 30);
  const AT_2300 = Date.UTC(2026, 4, 1, 15, 0);

  function renderDialog(fields: Record<string, unknown> = {}, replies: Record<string, HostReply> = {}) {
    const host = installFakeHost({
      'api_call POST /orders/7/contacted': () => ({}),
      'api_call POST /orders/7/follow-up': () => ({}),
      ...replies,
    });
    const actions = { onClose: vi.fn(), onSaved: vi.fn(), onFindTruck: vi.fn(), onCorrection: vi.fn() };
    render(<ContactResultDialog order={order(fields)} {...actions} />);
    return { host, ...actions };
  }
  const dialog = () => screen.getByRole('dialog', { name: '联系结果' });
  const labels = () =>
    within(dialog())
      .getAllByRole('button')
      .map((b) => `${b.textContent}${b.className.includes('bad') ? '!' : ''}`);

  it('walks the three menus', () => {
    const { onClose, onFindTruck, onCorrection } = renderDialog({ contactName: '', shipperName: '<i>鲁南物流</i>' });
    expect(within(dialog()).getByText('<i>鲁南物流</i>')).toBeTruthy();
    expect(document.querySelector('i')).toBeNull();
    expect(screen.getByText('记下这通电话的结果')).toBeTruthy();
    expect(labels()).toEqual(['关闭', '已报价，待回复', '约定再联系', '去找车', '空号 / 打不通 / 信息部!', '稍后']);

    fireEvent.click(button('约定再联系'));
    expect(screen.getByText('选下次联系时间')).toBeTruthy();
    expect(labels()).toEqual(['关闭', '+2小时', '+4小时', '明天9点', '返回']);
    fireEvent.click(button('返回'));

    fireEvent.click(button('空号 / 打不通 / 信息部'));
    expect(screen.getByText('选纠错原因，下一步再提交审核')).toBeTruthy();
    expect(labels()).toEqual(['关闭', '电话打不通!', '空号!', '该信息来源信息部!', '返回']);
    fireEvent.click(button('该信息来源信息部'));
    expect(onCorrection).toHaveBeenCalledWith('from_info_dept');
    fireEvent.click(button('返回'));

    fireEvent.click(button('去找车'));
    expect(onFindTruck).toHaveBeenCalledTimes(1);
    fireEvent.click(button('稍后'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['the contact', { contactName: '李先生', shipperName: '鲁南物流' }, '李先生'],
    ['else the shipper', { shipperName: '鲁南物流' }, '鲁南物流'],
    ['else 货主', {}, '货主'],
  ])('is headed by %s', (_name, fields, head) => {
    renderDialog(fields);
    expect(dialog().querySelector('.card-title')?.textContent).toBe(head);
  });

  it.each<[string, string[], number, string, string]>([
    ['明天9点 at 00:30 is the next calendar day', ['约定再联系', '明天9点'], AT_0030, '2026-05-03 09:00:00', '下次联系设为明天 9:00'],
    ['+2小时 at 23:00 is 01:00 the next day', ['约定再联系', '+2小时'], AT_2300, '2026-05-02 01:00:00', '下次联系约 2 小时后'],
    ['+4小时', ['约定再联系', '+4小时'], AT_2300, '2026-05-02 03:00:00', '下次联系约 4 小时后'],
  ])('%s', async (_name, presses, now, nextContactAt, done) => {
    vi.useFakeTimers({ now, toFake: ['Date'] });
    const { host, onSaved } = renderDialog();
    for (const label of presses) fireEvent.click(button(label));
    await settle();
    expect(host.apiCalls('/orders/7/contacted').map((c) => c.args.body)).toEqual([{ nextContactAt }]);
    expect(host.apiCalls('/orders/7/follow-up')).toHaveLength(0);
    expect(onSaved.mock.calls).toEqual([[done]]);
  });

  it('a quote writes the follow-up, then calls again in 2 hours', async () => {
    vi.useFakeTimers({ now: AT_2300, toFake: ['Date'] });
    const { host, onSaved } = renderDialog();
    fireEvent.click(button('已报价，待回复'));
    await settle();
    expect(host.apiCalls().map((c) => [c.args.path, c.args.body])).toEqual([
      ['/orders/7/follow-up', { content: '已报价，待货主回复', followType: 'note' }],
      ['/orders/7/contacted', { nextContactAt: '2026-05-02 01:00:00' }],
    ]);
    expect(onSaved).toHaveBeenCalledWith('已记下报价，2小时后再联系');
  });

  it('cannot be closed while sending; a failure enables it again', async () => {
    const answer = deferred();
    const { host, onClose, onSaved } = renderDialog({}, { 'api_call POST /orders/7/contacted': () => answer.promise });
    fireEvent.click(button('约定再联系'));
    fireEvent.click(button('+4小时'));
    fireEvent.click(button('+4小时'));
    await settle();
    expect(within(dialog()).getAllByRole('button').filter((b) => !(b as HTMLButtonElement).disabled)).toEqual([]);
    fireEvent.click(button('关闭'));
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(document.querySelector('.modal-back')!);
    expect(onClose).not.toHaveBeenCalled();
    answer.reject('500:');
    await settle();
    expect(screen.getByText('保存失败').className).toBe('banner bad');
    expect(button('+4小时')).toHaveProperty('disabled', false);
    expect(host.apiCalls('/orders/7/contacted')).toHaveLength(1);
    expect(onSaved).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the message of a refusal', async () => {
    renderDialog({}, { 'api_call POST /orders/7/follow-up': fail('409:订单已结束') });
    fireEvent.click(button('已报价，待回复'));
    await settle();
    expect(screen.getByText('订单已结束')).toBeTruthy();
  });
});
