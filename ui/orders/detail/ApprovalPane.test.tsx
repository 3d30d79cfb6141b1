import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { normalizeReviewItems } from '../model';
import { ApprovalPane } from './ApprovalPane';

const [DEAL] = normalizeReviewItems([
  {
    id: 31,
    orderNo: 'LC-31',
    statusLabel: '成交待审',
    reviewType: 'deal',
    employeeName: '李娜',
    shipperName: '寿光果蔬',
    summary: '',
    invalidReasonLabel: '',
    statusUpdatedAt: '2025-05-01T10:20:30',
  },
]);

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 1, displayName: '王建国' } }));
});

afterEach(() => {
  removeFakeHost();
});

const settle = () => act(async () => {});

function renderPane(replies: Record<string, HostReply>, item = DEAL!) {
  const host = installFakeHost(replies);
  const onDecided = vi.fn();
  const onNotice = vi.fn();
  const view = render(<ApprovalPane item={item} onDecided={onDecided} onNotice={onNotice} />);
  return { host, onDecided, onNotice, view };
}

describe('approval pane', () => {
  it('shows the approval, with a dash for what is missing', () => {
    renderPane({});
    expect(screen.getByText('成交审批')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'LC-31' })).toBeTruthy();
    const rows = Array.from(document.querySelectorAll('dt')).map(
      (dt) => `${dt.textContent}=${dt.nextElementSibling?.textContent}`,
    );
    expect(rows).toEqual(['员工=李娜', '货主=寿光果蔬', '状态=成交待审', '说明=—', '补充=—', '时间=2025-05-01 10:20']);
  });

  it('rejects only with a reason, sent as typed', async () => {
    const answer = deferred();
    const { host, onDecided, onNotice } = renderPane({ 'api_call POST /reviews/31/reject': () => answer.promise });
    const reason = screen.getByPlaceholderText('驳回时必填');
    const reject = screen.getByRole('button', { name: '驳回' });
    expect(reject).toHaveProperty('disabled', true);
    fireEvent.change(reason, { target: { value: '   ' } });
    expect(reject).toHaveProperty('disabled', true);
    fireEvent.change(reason, { target: { value: ' 凭证看不清 ' } });
    fireEvent.click(reject);
    await settle();
    // Both decisions wait while one runs.
    expect(screen.getByRole('button', { name: '通过' })).toHaveProperty('disabled', true);
    expect(reject).toHaveProperty('disabled', true);
    expect(host.apiCalls('/reviews/31/reject')[0]?.args.body).toEqual({ type: 'deal', reason: ' 凭证看不清 ' });
    answer.resolve({});
    await settle();
    expect(onNotice).toHaveBeenCalledWith('已驳回', 'ok');
    expect(onDecided).toHaveBeenCalledTimes(1);
  });

  it.each<[string, HostReply, string]>([
    [
      'the backend message',
      () => {
        throw '409:这条审批已处理';
      },
      '这条审批已处理',
    ],
    [
      'the fallback',
      () => {
        throw '500:';
      },
      '审批失败',
    ],
  ])('a failed approval shows %s and stays', async (_name, reply, text) => {
    const [correction] = normalizeReviewItems([
      { id: 32, reviewType: '', invalidReasonLabel: '空号', invalidRemark: '打了三次' },
    ]);
    const { host, onDecided, onNotice } = renderPane({ 'api_call POST /reviews/32/approve': reply }, correction);
    expect(screen.getByText('纠错审批')).toBeTruthy();
    expect(screen.getByRole('heading', { name: '审批 #32' })).toBeTruthy();
    expect(screen.getByText('空号')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '通过' }));
    await settle();
    expect(host.apiCalls('/reviews/32/approve')[0]?.args.body).toEqual({ type: 'invalid_source' });
    expect(onNotice).toHaveBeenCalledWith(text, 'bad');
    expect(onDecided).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '通过' })).toHaveProperty('disabled', false);
  });

  it('another approval starts with an empty reason', () => {
    const { view } = renderPane({});
    fireEvent.change(screen.getByPlaceholderText('驳回时必填'), { target: { value: '不对' } });
    const [other] = normalizeReviewItems([{ id: 33, reviewType: 'deal' }]);
    view.rerender(<ApprovalPane item={other!} onDecided={vi.fn()} onNotice={vi.fn()} />);
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('驳回时必填').value).toBe('');
  });
});
