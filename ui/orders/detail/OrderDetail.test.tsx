import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { ComponentProps } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { useOrderBusy } from '../busy';
import { normalizeOrder, type Order } from '../model';
import { OrderDetail } from './OrderDetail';
import type { OrderDetailSlots } from './types';

// Runs under both machine zones; the clock is fixed at 2025-05-01 08:00
// Beijing time (00:00 UTC).
const NOW = Date.UTC(2025, 4, 1, 0, 0, 0);

const BASE = {
  id: 7,
  orderNo: 'LC-7',
  status: 'order_following',
  statusLabel: '跟单中',
  logisticsProgress: 'lp_driver_assigned',
  origin: '寿光',
  dest: '北京',
  contactName: '王经理',
  contactPhone: '138****1111',
  contactDialToken: 'dial-7',
};

const REVEAL = 'api_call POST /calls/reveal';

function order(fields: Record<string, unknown> = {}): Order {
  return normalizeOrder({ ...BASE, ...fields })!;
}

let clipboard: { writeText: ReturnType<typeof vi.fn> };

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3, displayName: '李娜' } }));
  clipboard = { writeText: vi.fn(async () => {}) };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

/** Lets pending host answers and React updates land, optionally moving the clock. */
const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

type GivenProps = Omit<ComponentProps<typeof OrderDetail>, 'busy' | 'whileBusy'>;

/** The detail with the orders view's busy flags, as the view gives them. */
function WithBusyFlags(props: GivenProps) {
  const { busy, whileBusy } = useOrderBusy();
  const id = props.order.id;
  return <OrderDetail {...props} busy={busy.get(id) ?? ''} whileBusy={(action, job) => whileBusy(id, action, job)} />;
}

function renderDetail(
  fields: Record<string, unknown> = {},
  replies: Record<string, HostReply> = {},
  extra: Partial<GivenProps> = {},
) {
  const host = installFakeHost({ [REVEAL]: () => ({ phone: '138-0000-1111' }), ...replies });
  const props = {
    followUps: [],
    onAccept: vi.fn(async () => {}),
    onChanged: vi.fn(),
    onNotice: vi.fn(),
    ...extra,
  };
  const view = render(<WithBusyFlags order={order(fields)} {...props} />);
  const rerender = (next: Record<string, unknown>) => view.rerender(<WithBusyFlags order={order(next)} {...props} />);
  return { host, ...props, rerender };
}

const valueCell = (label: string) => screen.getByText(label, { selector: 'dt' }).nextElementSibling as HTMLElement;
const rowText = (label: string) => valueCell(label).textContent;
const button = (name: string) => screen.getByRole('button', { name });
const barLabels = () =>
  Array.from(document.querySelectorAll('.detail-actions button')).map((b) => b.textContent);

describe('shipper number', () => {
  it.each<[string, Record<string, unknown>, HostReply | null, string, [string, string] | null, boolean]>([
    ['visible and unmasked: no reveal', { phoneVisible: true, contactPhone: '13900002222' }, null, '13900002222', null, true],
    ['visible but masked: revealed', { phoneVisible: true }, () => ({ phone: '138-0000-1111' }), '13800001111', null, true],
    ['no dial token', { contactDialToken: '' }, null, '接单后显示', null, false],
    ['too few digits', {}, () => ({ phone: '138000' }), '号码加载中', null, false],
    [
      'failed with the backend message',
      {},
      () => {
        throw '404:号码已失效';
      },
      '138****1111',
      ['号码已失效', 'bad'],
      false,
    ],
    [
      'failed without a message or a number',
      { contactPhone: '' },
      () => {
        throw '500:';
      },
      '号码加载失败',
      ['货主号码加载失败', 'bad'],
      false,
    ],
  ])('%s', async (_name, fields, reply, shown, notice, copyable) => {
    const { host, onNotice } = renderDetail(fields, reply ? { [REVEAL]: reply } : {});
    await advance();
    expect(within(valueCell('电话')).getByText(shown)).toBeTruthy();
    expect(within(valueCell('电话')).queryByRole('button', { name: '复制' }) !== null).toBe(copyable);
    expect(host.apiCalls('/calls/reveal').length).toBe(reply ? 1 : 0);
    if (notice) expect(onNotice).toHaveBeenCalledWith(...notice);
    else expect(onNotice).not.toHaveBeenCalled();
  });

  it('asks for the number to work the order, naming the contact', async () => {
    const { host } = renderDetail({ contactName: '', shipperName: '寿光果蔬' });
    await advance();
    expect(host.apiCalls('/calls/reveal')[0]?.args.body).toEqual({
      dialToken: 'dial-7',
      purpose: 'assign',
      party: 'shipper',
      orderId: 7,
      displayName: '寿光果蔬',
    });
  });

  it('drops the answer for an order no longer shown', async () => {
    const first = deferred();
    const { onNotice, rerender } = renderDetail(
      {},
      {
        [REVEAL]: (args) =>
          (args.body as { orderId: number }).orderId === 7 ? first.promise : { phone: '13911112222' },
      },
    );
    await advance();
    rerender({ id: 8, contactDialToken: 'dial-8' });
    await advance();
    expect(rowText('电话')).toContain('13911112222');
    first.reject('500:超时');
    await advance();
    expect(rowText('电话')).toContain('13911112222');
    expect(onNotice).not.toHaveBeenCalled();
  });
});

describe('follow-up and note', () => {
  it('saving the note keeps an unsaved follow-up and reveals no second time', async () => {
    const { host, onChanged, onNotice, rerender } = renderDetail(
      { staffNote: '旧备注' },
      { 'api_call POST /orders/7/mark': () => ({}) },
    );
    await advance();
    fireEvent.change(screen.getByPlaceholderText('写这次沟通的结果'), { target: { value: '货主说明天装' } });
    fireEvent.change(screen.getByPlaceholderText('只给自己看的备注'), { target: { value: ' 新备注 ' } });
    fireEvent.click(button('保存备注'));
    await advance();
    expect(host.apiCalls('/orders/7/mark')[0]?.args.body).toEqual({ note: ' 新备注 ' });
    expect(onNotice).toHaveBeenCalledWith('备注已保存', 'ok');
    expect(onChanged).toHaveBeenCalledTimes(1);

    // The view reloads the order with the stored note.
    rerender({ staffNote: '新备注' });
    await advance();
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('写这次沟通的结果').value).toBe('货主说明天装');
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('只给自己看的备注').value).toBe('新备注');
    expect(host.apiCalls('/calls/reveal')).toHaveLength(1);

    // A reload that leaves the note alone keeps what is being typed in it.
    fireEvent.change(screen.getByPlaceholderText('只给自己看的备注'), { target: { value: '还没存' } });
    rerender({ staffNote: '新备注', pinned: true });
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('只给自己看的备注').value).toBe('还没存');

    // Another order starts afresh.
    rerender({ id: 9, staffNote: '九号' });
    await advance();
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('写这次沟通的结果').value).toBe('');
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('只给自己看的备注').value).toBe('九号');
  });

  it('writes a follow-up and marks the contact time', async () => {
    const { host, onNotice } = renderDetail(
      {},
      { 'api_call POST /orders/7/follow-up': () => ({}), 'api_call POST /orders/7/contacted': () => ({}) },
    );
    await advance();
    const text = screen.getByPlaceholderText<HTMLTextAreaElement>('写这次沟通的结果');
    fireEvent.change(text, { target: { value: '   ' } });
    expect(button('保存跟进')).toHaveProperty('disabled', true);
    expect(button('标记已联系')).toHaveProperty('disabled', true);
    fireEvent.change(text, { target: { value: ' 已报价 ' } });
    fireEvent.click(button('保存跟进'));
    await advance();
    expect(host.apiCalls('/orders/7/follow-up')[0]?.args.body).toEqual({ content: '已报价', followType: 'note' });
    expect(text.value).toBe('');
    expect(onNotice).toHaveBeenCalledWith('已写入跟进', 'ok');

    const when = screen.getByText('下次联系').querySelector('input')!;
    fireEvent.change(when, { target: { value: '2025-05-01T09:30' } });
    fireEvent.click(button('标记已联系'));
    await advance();
    expect(host.apiCalls('/orders/7/contacted')[0]?.args.body).toEqual({ nextContactAt: '2025-05-01 09:30' });
    expect(onNotice).toHaveBeenCalledWith('已标记联系', 'ok');
  });

  it('a failed follow-up keeps the text', async () => {
    const { onNotice, onChanged } = renderDetail(
      {},
      {
        'api_call POST /orders/7/follow-up': () => {
          throw '400:跟进内容不能为空';
        },
      },
    );
    await advance();
    fireEvent.change(screen.getByPlaceholderText('写这次沟通的结果'), { target: { value: '已报价' } });
    fireEvent.click(button('保存跟进'));
    await advance();
    expect(onNotice).toHaveBeenCalledWith('跟进内容不能为空', 'bad');
    expect(onChanged).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('写这次沟通的结果').value).toBe('已报价');
  });
});

describe('copying', () => {
  const COPY_ORDER = {
    origin: '',
    dest: '',
    phoneVisible: true,
    contactPhone: '13800001111',
    cargoName: ' 蔬菜 ',
    remark: '打13800001111',
  };

  it('reports a copy only once the clipboard took it, for 1.2 seconds', async () => {
    const write = deferred<void>();
    clipboard.writeText.mockReturnValueOnce(write.promise);
    renderDetail(COPY_ORDER);
    await advance();
    // The remark holds the shown number: only the phone row and the cargo line copy.
    expect(screen.getAllByRole('button', { name: '复制' })).toHaveLength(2);
    const line = screen.getByText('货物：', { exact: false, selector: 'span' }).parentElement!;
    fireEvent.click(within(line).getByRole('button', { name: '复制' }));
    await advance();
    expect(clipboard.writeText).toHaveBeenCalledWith('蔬菜');
    expect(within(line).queryByRole('button', { name: '已复制' })).toBeNull();
    write.resolve();
    await advance();
    expect(within(line).getByRole('button', { name: '已复制' })).toBeTruthy();
    await advance(1199);
    expect(within(line).getByRole('button', { name: '已复制' })).toBeTruthy();
    await advance(1);
    expect(within(line).getByRole('button', { name: '复制' })).toBeTruthy();
  });

  it('a refused write is a failure', async () => {
    clipboard.writeText.mockRejectedValueOnce(new DOMException('Write permission denied', 'NotAllowedError'));
    const { onNotice } = renderDetail(COPY_ORDER);
    await advance();
    fireEvent.click(within(valueCell('电话')).getByRole('button', { name: '复制' }));
    await advance();
    expect(clipboard.writeText).toHaveBeenCalledWith('13800001111');
    expect(onNotice).toHaveBeenCalledWith('复制失败', 'bad');
    expect(within(valueCell('电话')).getByRole('button', { name: '复制' })).toBeTruthy();
  });
});

describe('WeChat box', () => {
  it('shows a stored id without an editor', async () => {
    renderDetail({ wechatId: 'wx_wang' });
    await advance();
    expect(rowText('微信')).toBe('wx_wang');
    expect(screen.queryByRole('button', { name: '已加微信' })).toBeNull();
  });

  it('submits the trimmed id, then closes and reloads', async () => {
    const answer = deferred();
    const { host, onNotice, onChanged } = renderDetail({}, { 'api_call POST /orders/7/wechat': () => answer.promise });
    await advance();
    fireEvent.click(button('已加微信'));
    const input = screen.getByPlaceholderText<HTMLInputElement>('对方微信号');
    expect(input.maxLength).toBe(32);
    fireEvent.change(input, { target: { value: '  ' } });
    expect(button('提交')).toHaveProperty('disabled', true);
    fireEvent.change(input, { target: { value: ' wx_wang ' } });
    fireEvent.click(button('提交'));
    await advance();
    expect(button('提交中…')).toHaveProperty('disabled', true);
    expect(host.apiCalls('/orders/7/wechat')[0]?.args.body).toEqual({ wechatId: 'wx_wang' });
    answer.resolve({});
    await advance();
    expect(screen.queryByPlaceholderText('对方微信号')).toBeNull();
    expect(onNotice).toHaveBeenCalledWith('已保存微信号', 'ok');
    expect(onChanged).toHaveBeenCalled();
    // Opening it again starts empty.
    fireEvent.click(button('已加微信'));
    expect(screen.getByPlaceholderText<HTMLInputElement>('对方微信号').value).toBe('');
  });

  it('a failure keeps the editor with its text; 取消 closes it', async () => {
    const { onNotice, onChanged } = renderDetail(
      {},
      {
        'api_call POST /orders/7/wechat': () => {
          throw '500:';
        },
      },
    );
    await advance();
    fireEvent.click(button('已加微信'));
    fireEvent.change(screen.getByPlaceholderText('对方微信号'), { target: { value: 'wx_wang' } });
    fireEvent.click(button('提交'));
    await advance();
    expect(onNotice).toHaveBeenCalledWith('提交失败', 'bad');
    expect(onChanged).not.toHaveBeenCalled();
    expect(screen.getByPlaceholderText<HTMLInputElement>('对方微信号').value).toBe('wx_wang');
    fireEvent.click(button('取消'));
    expect(button('已加微信')).toBeTruthy();
  });
});

describe('action bar', () => {
  it.each<[Record<string, unknown>, string, string, unknown, string]>([
    [{ logisticsProgress: 'lp_loading' }, '标记发车', '/orders/7/logistics/advance', {}, '标记发车'],
    [{ pinned: false }, '置顶', '/orders/7/mark', { pinned: true }, '已置顶'],
    [{ locked: true }, '解锁', '/orders/7/mark', { locked: false }, '已解锁'],
    [{ watched: true }, '取消关注', '/orders/7/mark', { watched: false }, '已取消关注'],
    [{ status: 'order_deal_pending_review' }, '撤回成交', '/orders/7/deal/cancel', {}, '已撤回成交'],
    [{ status: 'order_invalid_source_pending_review' }, '撤回纠错', '/orders/7/invalid-source/cancel', {}, '已撤回纠错'],
  ])('%j: %s runs its action and reloads', async (fields, label, path, body, done) => {
    const answer = deferred();
    const { host, onNotice, onChanged } = renderDetail(fields, { [`api_call POST ${path}`]: () => answer.promise });
    await advance();
    fireEvent.click(button(label));
    await advance();
    // Busy: the bar's action buttons wait for the answer.
    expect(button(label)).toHaveProperty('disabled', true);
    expect(host.apiCalls(path)[0]?.args.body).toEqual(body);
    answer.resolve({});
    await advance();
    expect(onNotice).toHaveBeenCalledWith(done, 'ok');
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(button(label)).toHaveProperty('disabled', false);
  });

  it('a failed action shows the message, or its fallback, and reloads nothing', async () => {
    const { onNotice, onChanged } = renderDetail(
      { logisticsProgress: 'lp_in_transit' },
      {
        'api_call POST /orders/7/logistics/advance': () => {
          throw '409:';
        },
      },
    );
    await advance();
    fireEvent.click(button('标记送达'));
    await advance();
    expect(onNotice).toHaveBeenCalledWith('操作失败', 'bad');
    expect(onChanged).not.toHaveBeenCalled();
    expect(button('标记送达')).toHaveProperty('disabled', false);
  });

  it('accepts through the view, and reports a refusal', async () => {
    const onAccept = vi.fn().mockRejectedValueOnce('x').mockResolvedValueOnce(undefined);
    const { onNotice } = renderDetail({ status: 'order_pending_accept' }, {}, { onAccept });
    await advance();
    expect(barLabels()).toEqual(['立即接单']);
    fireEvent.click(button('立即接单'));
    await advance();
    expect(onNotice).toHaveBeenCalledWith('接单失败', 'bad');
    fireEvent.click(button('立即接单'));
    await advance();
    expect(onAccept).toHaveBeenCalledTimes(2);
    expect(onNotice).toHaveBeenCalledTimes(1);
  });

  it('says that an ended order is only to look at', async () => {
    renderDetail({ status: 'order_completed', statusLabel: '已完成' });
    await advance();
    expect(barLabels()).toEqual([]);
    expect(screen.getByText('这张订单已结束，只能查看。')).toBeTruthy();
    expect(screen.queryByPlaceholderText('写这次沟通的结果')).toBeNull();
  });
});

describe('pieces plugged in from elsewhere', () => {
  const INQUIRY = { logisticsProgress: 'lp_inquiry', staffNote: '' };

  function slots() {
    const s: OrderDetailSlots = {
      driverRecommendations: ({ onPick }) => (
        <button type="button" onClick={() => onPick({ phone: '13900002222', name: '张师傅', plate: '鲁A1' })}>
          推荐司机
        </button>
      ),
      driverAssignDialog: ({ seed, onAssigned, onClose }) => (
        <div role="dialog" aria-label="配车">
          {seed ? seed.name : '无司机'}
          <button type="button" onClick={onAssigned}>
            配好了
          </button>
          <button type="button" onClick={onClose}>
            关闭
          </button>
        </div>
      ),
      referenceCard: () => <div>参考卡</div>,
      leadFeedbackPanel: ({ onSaved }) => (
        <button type="button" onClick={() => onSaved('反馈已保存')}>
          线索反馈
        </button>
      ),
      contactResultDialog: ({ onFindTruck, onCorrection, onSaved }) => (
        <div role="dialog" aria-label="联系结果">
          <button type="button" onClick={onFindTruck}>
            去找车
          </button>
          <button type="button" onClick={() => onCorrection('empty_number')}>
            空号纠错
          </button>
          <button type="button" onClick={() => onSaved('已记录联系结果')}>
            记下
          </button>
        </div>
      ),
    };
    return { s };
  }

  it('hides absent pieces and the buttons that would open them', async () => {
    renderDetail(INQUIRY);
    await advance();
    expect(barLabels()).toEqual(['置顶', '锁单', '关注', '纠错']);
  });

  it('wires each piece to the detail', async () => {
    const { s } = slots();
    const { onNotice, onChanged } = renderDetail(INQUIRY, {}, { slots: s });
    await advance();
    expect(barLabels()).toEqual(['手动录入司机', '置顶', '锁单', '关注', '联系结果', '纠错']);
    expect(screen.getByText('参考卡')).toBeTruthy();

    fireEvent.click(button('手动录入司机'));
    expect(screen.getByRole('dialog', { name: '配车' }).textContent).toContain('无司机');
    fireEvent.click(button('配好了'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onChanged).toHaveBeenCalledTimes(1);

    fireEvent.click(button('推荐司机'));
    expect(screen.getByRole('dialog', { name: '配车' }).textContent).toContain('张师傅');
    fireEvent.click(button('配好了'));

    fireEvent.click(button('线索反馈'));
    expect(onNotice).toHaveBeenLastCalledWith('反馈已保存', 'ok');
    expect(onChanged).toHaveBeenCalledTimes(3);

    fireEvent.click(button('联系结果'));
    fireEvent.click(button('去找车'));
    expect(screen.getByRole('dialog', { name: '配车' }).textContent).toContain('无司机');
    fireEvent.click(button('关闭'));
    expect(onChanged).toHaveBeenCalledTimes(3);

    fireEvent.click(button('联系结果'));
    fireEvent.click(button('空号纠错'));
    const dialog = screen.getByRole('dialog', { name: '提交纠错' });
    expect(within(dialog).getByRole<HTMLSelectElement>('combobox').value).toBe('empty_number');
    fireEvent.click(within(dialog).getByRole('button', { name: '关闭' }));

    fireEvent.click(button('联系结果'));
    fireEvent.click(button('记下'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onNotice).toHaveBeenLastCalledWith('已记录联系结果', 'ok');
  });

  it('a piece that fails while drawn shows 页面出错了 as its dialog; closing it leaves the order as it was', async () => {
    const { s } = slots();
    s.contactResultDialog = () => {
      throw new Error('联系结果 cannot be drawn');
    };
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      renderDetail(INQUIRY, {}, { slots: s });
      await advance();
      fireEvent.click(button('联系结果'));
      const fault = screen.getByRole('dialog', { name: '页面出错了' });
      expect(within(fault).getByRole('button', { name: '重新加载' })).toBeTruthy();
      expect(consoleError).toHaveBeenCalled();
      fireEvent.click(within(fault).getByRole('button', { name: '关闭' }));
      expect(screen.queryByRole('dialog')).toBeNull();
      expect(screen.getByRole('heading', { name: '寿光 → 北京' })).toBeTruthy();
      // The next dialog opens as usual.
      fireEvent.click(button('纠错'));
      expect(screen.getByRole('dialog', { name: '提交纠错' })).toBeTruthy();
    } finally {
      consoleError.mockRestore();
    }
  });

  it('hides recommendations and 手动录入司机 once a driver is assigned, and shows the driver card', async () => {
    const { s } = slots();
    renderDetail(
      {
        ...INQUIRY,
        assignedDriver: {
          phone: '13900002222',
          name: '张师傅',
          plate: '鲁A1',
          tradeChannelLabel: '线下交易',
          driverPrice: 5000,
        },
      },
      {},
      { slots: s },
    );
    await advance();
    expect(screen.queryByRole('button', { name: '推荐司机' })).toBeNull();
    expect(barLabels()).not.toContain('手动录入司机');
    const card = screen.getByText('已配司机').parentElement!;
    expect(card.textContent).toBe('已配司机张师傅 · 鲁A113900002222线下交易货主价 — · 司机价 ¥5,000');
  });
});

describe('main card', () => {
  it('shows the head, steps and key facts, with a ticking deadline', async () => {
    renderDetail({
      orderNo: '',
      statusLabel: '跟单中',
      logisticsProgress: 'lp_loading',
      isReturning: true,
      locked: true,
      greenChannel: true,
      selfEntered: true,
      cargoName: '蔬菜',
      weightTons: 12,
      deadlineAt: '2025-05-01 10:00:00',
      deadlineLabel: '装货时限',
      nextContactAt: '2025-05-01T15:30:00',
      dealRejectReason: '凭证不清',
    });
    await advance();
    expect(screen.getByText('订单 #7 · 跟单中')).toBeTruthy();
    expect(screen.getByText('绿通 · 鲜活农产品，优先跟')).toBeTruthy();
    expect(screen.getByText('自录 · 员工自己录入')).toBeTruthy();
    expect(screen.getByText('老客户 · 已成交过，优先维护')).toBeTruthy();
    expect(Array.from(document.querySelectorAll('.steps .step')).map((s) => `${s.textContent}:${s.className}`)).toEqual([
      '找车:step done',
      '已配车:step done',
      '装货:step on',
      '运输:step',
      '送达:step',
    ]);
    expect(rowText('货物')).toBe('蔬菜 · 12 吨');
    expect(rowText('时限')).toBe('装货时限 02:00:00 · 下次联系 2025-05-01 15:30');
    await advance(1000);
    expect(rowText('时限')).toBe('装货时限 01:59:59 · 下次联系 2025-05-01 15:30');
    expect(screen.getByText('成交被驳回：凭证不清').className).toBe('banner bad');
    expect(barLabels()).toContain('重新提交成交');
  });

  it.each<[string, ComponentProps<typeof OrderDetail>['followUps'], string[]]>([
    [
      'the follow-ups in the given order',
      [
        { id: 2, content: '已报价', followType: 'note', createdAt: '2025-04-30T18:20:00.000Z' },
        { id: 1, content: '第一次联系', followType: 'note', createdAt: '2025-04-29 09:05:00' },
      ],
      ['已报价2025-04-30 18:20', '第一次联系2025-04-29 09:05'],
    ],
    ['a placeholder without any', [], ['还没有跟进']],
  ])('跟进 lists %s', async (_name, followUps, shown) => {
    renderDetail({}, {}, { followUps });
    await advance();
    const list = screen.getByText('跟进', { selector: 'h3' }).parentElement!;
    expect(Array.from(list.children).slice(1).map((c) => c.textContent)).toEqual(shown);
  });
});

describe('deal dialog', () => {
  const RECEIPT = new File(['receipt'], 'receipt.png', { type: 'image/png' });
  const READY = { logisticsProgress: 'lp_delivered', canSubmitDeal: true };
  // The picked file is read on a few (faked) timer turns before the upload starts.
  const readFile = () => advance(100);

  function openDeal(replies: Record<string, HostReply>) {
    const r = renderDetail(READY, replies);
    fireEvent.click(button('提交成交'));
    const dialog = screen.getByRole('dialog', { name: '提交成交' });
    const submit = within(dialog).getByRole('button', { name: '提交' });
    expect(submit).toHaveProperty('disabled', true);
    fireEvent.change(within(dialog).getByLabelText('收款凭证'), { target: { files: [RECEIPT] } });
    return { ...r, dialog, submit };
  }

  it('uploads the receipt, submits the deal with it, closes and reloads', async () => {
    const { host, submit, onChanged } = openDeal({
      upload_image: () => ({ key: 'deal_receipt/ab12.png', fileName: 'ab12.png' }),
      'api_call POST /orders/7/deal/submit': () => ({}),
    });
    fireEvent.click(submit);
    await readFile();
    const upload = host.calls.find((c) => c.cmd === 'upload_image');
    expect(upload?.args).toMatchObject({ purpose: 'deal_receipt', fileName: 'receipt.png', contentType: 'image/png' });
    expect(host.apiCalls('/orders/7/deal/submit')[0]?.args.body).toEqual({
      receiptUrl: 'deal_receipt/ab12.png',
      receiptFileName: 'ab12.png',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onChanged).toHaveBeenCalledTimes(1);
  });

  it('a failed upload shows the fallback and lets the employee try again', async () => {
    const { host, dialog, submit, onChanged } = openDeal({
      upload_image: () => {
        throw '0:上传失败';
      },
    });
    fireEvent.click(submit);
    expect(submit).toHaveProperty('disabled', true);
    await readFile();
    expect(within(dialog).getByText('提交成交失败').className).toBe('banner bad');
    expect(submit).toHaveProperty('disabled', false);
    expect(host.apiCalls('/orders/7/deal/submit')).toHaveLength(0);
    expect(onChanged).not.toHaveBeenCalled();
  });
});

describe('save to contacts', () => {
  const PREVIEW = 'api_call POST /contacts/from-order/preview';
  const SAVE = 'api_call POST /contacts/from-order';
  const DEVICE = { device_profile: () => ({ id: 'dev-1', name: 'mac' }) };

  it('offers 存货主 with a dial token and 存司机 with a driver number', async () => {
    renderDetail({ contactDialToken: '', driverPhone: '' });
    await advance();
    expect(screen.queryByRole('button', { name: '存货主' })).toBeNull();
    expect(screen.queryByRole('button', { name: '存司机' })).toBeNull();
  });

  it('warns about a virtual number, saves anyway, and closes with the answer', async () => {
    const { host, onNotice } = renderDetail({ driverPhone: '13900002222' }, {
      ...DEVICE,
      [PREVIEW]: () => ({ name: '王经理', phone: '170-1234-5678', plate: '', hint: '通讯录里已有这个号码，保存会更新' }),
      [SAVE]: () => ({ message: '已更新联系人' }),
    });
    await advance();
    expect(button('存司机')).toBeTruthy();
    fireEvent.click(button('存货主'));
    const dialog = screen.getByRole('dialog', { name: '存货主' });
    expect(within(dialog).getByText('加载中…')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: '存入通讯录' })).toHaveProperty('disabled', true);
    await advance();
    expect(host.apiCalls('/contacts/from-order/preview')[0]?.args.body).toEqual({
      orderId: 7,
      party: 'shipper',
      deviceId: 'dev-1',
    });
    expect(screen.queryByPlaceholderText('车牌，可空')).toBeNull();
    const phone = within(dialog).getByPlaceholderText<HTMLInputElement>('电话');
    expect(phone.value).toBe('17012345678');
    expect(within(dialog).getByText('可能是虚拟号，过期后打不通，建议改成真号再存').className).toBe('banner bad');

    // Escape does not lose the form.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: '存货主' })).toBeTruthy();

    // A real number shows the preview's hint instead; too short a number cannot be saved.
    fireEvent.change(phone, { target: { value: '138 0000 1111' } });
    expect(phone.value).toBe('13800001111');
    expect(within(dialog).getByText('通讯录里已有这个号码，保存会更新')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: '存入通讯录' })).toHaveProperty('disabled', false);
    fireEvent.change(phone, { target: { value: '138000' } });
    expect(within(dialog).getByRole('button', { name: '存入通讯录' })).toHaveProperty('disabled', true);

    fireEvent.change(phone, { target: { value: '4001234567' } });
    fireEvent.change(within(dialog).getByPlaceholderText('姓名'), { target: { value: ' 王经理 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '仍要保存' }));
    await advance();
    expect(host.apiCalls('/contacts/from-order')[0]?.args.body).toEqual({
      orderId: 7,
      party: 'shipper',
      name: '王经理',
      phone: '4001234567',
      plate: '',
      deviceId: 'dev-1',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onNotice).toHaveBeenCalledWith('已更新联系人', 'ok');
  });

  it('a failed save keeps the dialog and its input; a driver sends the plate', async () => {
    const { host, onNotice } = renderDetail({ assignedDriver: { phone: '13900002222' } }, {
      ...DEVICE,
      [PREVIEW]: () => ({ name: '张师傅', phone: '13900002222', plate: '鲁A1' }),
      [SAVE]: () => {
        throw '400:';
      },
    });
    await advance();
    fireEvent.click(button('存司机'));
    await advance();
    const dialog = screen.getByRole('dialog', { name: '存司机' });
    fireEvent.change(within(dialog).getByPlaceholderText('车牌，可空'), { target: { value: ' 鲁A2 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '存入通讯录' }));
    await advance();
    expect(host.apiCalls('/contacts/from-order')[0]?.args.body).toMatchObject({ party: 'driver', plate: '鲁A2' });
    expect(within(dialog).getByText('保存失败').className).toBe('banner bad');
    expect(within(dialog).getByPlaceholderText<HTMLInputElement>('车牌，可空').value).toBe(' 鲁A2 ');
    expect(within(dialog).getByRole('button', { name: '存入通讯录' })).toHaveProperty('disabled', false);
    expect(onNotice).not.toHaveBeenCalled();
    // 取消 closes it.
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a preview that fails says so; one that arrives after closing is dropped', async () => {
    const late = deferred();
    let calls = 0;
    renderDetail({}, {
      ...DEVICE,
      [PREVIEW]: () => {
        calls += 1;
        if (calls === 1) throw '0:网络不可用';
        return late.promise;
      },
    });
    await advance();
    fireEvent.click(button('存货主'));
    await advance();
    expect(screen.getByText('网络不可用').className).toBe('banner bad');
    fireEvent.click(button('关闭'));
    fireEvent.click(button('存货主'));
    await advance();
    fireEvent.click(screen.getByRole('dialog', { name: '存货主' }).parentElement!);
    late.resolve({ name: '迟到', phone: '13800001111' });
    await advance();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
