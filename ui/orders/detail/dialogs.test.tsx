import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { normalizeOrder, type Order } from '../model';
import { CorrectionDialog } from './CorrectionDialog';
import { NoteDialog } from './NoteDialog';

function order(fields: Record<string, unknown> = {}): Order {
  return normalizeOrder({ id: 7, status: 'order_following', ...fields })!;
}

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
});

afterEach(() => {
  removeFakeHost();
});

const settle = () => act(async () => {});
const fail = (text: string) => () => {
  throw text;
};

describe('note dialog', () => {
  function renderNote(fields: Record<string, unknown>, reply: HostReply) {
    const host = installFakeHost({ 'api_call POST /orders/7/mark': reply });
    const onClose = vi.fn();
    const onSaved = vi.fn();
    render(<NoteDialog order={order(fields)} onClose={onClose} onSaved={onSaved} />);
    return { host, onClose, onSaved };
  }

  it('saves the note as typed, then tells the opener', async () => {
    const { host, onSaved, onClose } = renderNote({ staffNote: '周五装' }, () => ({}));
    expect(screen.getByRole('dialog', { name: '改备注' })).toBeTruthy();
    const text = screen.getByPlaceholderText<HTMLTextAreaElement>('只给自己看的备注');
    expect(text.value).toBe('周五装');
    fireEvent.change(text, { target: { value: ' 周六装 ' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await settle();
    expect(host.apiCalls('/orders/7/mark')[0]?.args.body).toEqual({ note: ' 周六装 ' });
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalled();
  });

  it('a failure stays open with the text', async () => {
    const { onSaved, onClose } = renderNote({}, fail('500:'));
    expect(screen.getByRole('dialog', { name: '备注' })).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('只给自己看的备注'), { target: { value: '草稿' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await settle();
    expect(screen.getByText('保存失败').className).toBe('banner bad');
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('只给自己看的备注').value).toBe('草稿');
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('correction dialog', () => {
  function renderCorrection(fields: Record<string, unknown>, replies: Record<string, HostReply>, initialReason?: string) {
    const host = installFakeHost(replies);
    const onSubmitted = vi.fn();
    render(
      <CorrectionDialog order={order(fields)} initialReason={initialReason} onClose={vi.fn()} onSubmitted={onSubmitted} />,
    );
    return { host, onSubmitted, reason: screen.getByRole<HTMLSelectElement>('combobox') };
  }

  it.each<[string | undefined, string]>([
    [undefined, 'phone_unreachable'],
    ['shipper_found_truck', 'shipper_found_truck'],
    ['no_such_reason', 'phone_unreachable'],
  ])('starts with the reason %s as %s', (initial, shown) => {
    const { reason } = renderCorrection({}, {}, initial);
    expect(reason.value).toBe(shown);
    expect(Array.from(reason.options).map((o) => o.textContent)).toEqual([
      '电话打不通',
      '空号',
      '错误信息',
      '货主已经找到车了',
      '该信息来源信息部',
      '其他',
    ]);
  });

  it('submits the reason with the trimmed remark', async () => {
    const { host, onSubmitted, reason } = renderCorrection({}, { 'api_call POST /orders/7/invalid-source': () => ({}) });
    expect(screen.queryByRole('button', { name: '撤回纠错' })).toBeNull();
    fireEvent.change(reason, { target: { value: 'wrong_info' } });
    fireEvent.change(screen.getByRole('textbox'), { target: { value: ' 地址不对 ' } });
    fireEvent.click(screen.getByRole('button', { name: '提交' }));
    await settle();
    expect(host.apiCalls('/orders/7/invalid-source')[0]?.args.body).toEqual({ reason: 'wrong_info', remark: '地址不对' });
    expect(onSubmitted).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string, string, string]>([
    ['submit', '提交', '/orders/7/invalid-source', '提交失败'],
    ['withdraw', '撤回纠错', '/orders/7/invalid-source/cancel', '撤回失败'],
  ])('a failed %s stays open with its fallback', async (_name, label, path, text) => {
    const { onSubmitted } = renderCorrection({ invalidReasonLabel: '空号' }, { [`api_call POST ${path}`]: fail('0:') });
    fireEvent.click(screen.getByRole('button', { name: label }));
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(onSubmitted).not.toHaveBeenCalled();
  });

  it('withdraws a pending correction', async () => {
    const { host, onSubmitted } = renderCorrection(
      { invalidReasonLabel: '空号' },
      { 'api_call POST /orders/7/invalid-source/cancel': () => ({}) },
    );
    fireEvent.click(screen.getByRole('button', { name: '撤回纠错' }));
    await settle();
    expect(host.apiCalls('/orders/7/invalid-source/cancel')).toHaveLength(1);
    expect(onSubmitted).toHaveBeenCalledTimes(1);
  });
});
