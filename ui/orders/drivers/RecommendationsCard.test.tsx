import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { normalizeOrder, type Order } from '../model';
import { RecommendationsCard } from './RecommendationsCard';
import { driverNumberCache } from './reveal';

// Runs under both machine zones; the clock is fixed at 2025-05-01 09:05:07
// Beijing time.
const NOW = Date.UTC(2025, 4, 1, 1, 5, 7);

const REVEAL = 'api_call POST /calls/reveal';
const SAVE = 'save_text_file';
const listPath = (id: number) => `api_call GET /orders/${id}/driver-recommendations`;

const HOSTILE = '<img src=x onerror="alert(1)">';
// Backend order: the two with deals are second and fourth.
const DRIVERS = [
  { name: HOSTILE, phone: '138****0001', dialToken: 'tA', plate: '苏E·3K721', vehicleLength: '9.6米' },
  {
    name: '老王',
    phone: '138****0002',
    dialToken: 'tB',
    priorDealCount: 2,
    feeMin: 300,
    feeMax: 300,
    latestOrigin: '苏州',
    latestDest: '成都',
    matchReasons: ['同路线', '车长相同'],
  },
  { name: '', phone: '13900000003' },
  { name: '老李', phone: '138****0004', dialToken: 'tD', priorDealCount: 1, feeMin: 200, feeMax: 300 },
];

function order(id: number, orderNo = 'A/B'): Order {
  return normalizeOrder({ id, orderNo, status: 'order_following', logisticsProgress: 'lp_inquiry' })!;
}

const revealed: Record<string, string> = { tA: '13800000001', tB: '13800000002', tD: '13800000004' };
const revealByToken: HostReply = (args) => ({ phone: revealed[(args.body as { dialToken: string }).dialToken] });

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3, displayName: '李娜' } }));
  driverNumberCache.clear();
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const advance = () => act(() => vi.advanceTimersByTimeAsync(0));
const has = (text: string) => screen.queryByText(text) !== null;
const button = (name: string) => screen.getByRole('button', { name });
const cardOf = (name: string) => screen.getByText(name, { selector: 'strong' }).closest('article') as HTMLElement;
const numberIn = (name: string) => cardOf(name).querySelector('.phone-num')?.textContent;
const reveals = (host: ReturnType<typeof installFakeHost>) =>
  host.apiCalls('/calls/reveal').map((c) => (c.args.body as { dialToken: string }).dialToken);

function renderCard(replies: Record<string, HostReply> = {}, id = 7) {
  const host = installFakeHost({ [listPath(id)]: () => ({ items: DRIVERS }), [REVEAL]: revealByToken, ...replies });
  const onPick = vi.fn();
  const onNotice = vi.fn();
  const view = render(<RecommendationsCard order={order(id)} onPick={onPick} onNotice={onNotice} />);
  const show = (next: number) =>
    view.rerender(<RecommendationsCard order={order(next)} onPick={onPick} onNotice={onNotice} />);
  return { host, onPick, onNotice, show };
}

describe('recommendations card', () => {
  it('puts drivers who ran for this shipper first, each group in the backend order', async () => {
    renderCard();
    expect(has('正在匹配司机…')).toBe(true);
    await advance();
    expect(has('正在匹配司机…')).toBe(false);
    const headings = screen.getAllByRole('heading').map((h) => h.textContent);
    expect(headings).toEqual(['推荐司机', '以前给这位货主跑过', '推荐司机']);
    const names = Array.from(document.querySelectorAll('.driver-card strong')).map((n) => n.textContent);
    expect(names).toEqual(['老王', '老李', HOSTILE, '司机']);
    expect(document.querySelector('img')).toBeNull();

    const wang = cardOf('老王');
    expect(within(wang).getByText('合作 2 单').className).toBe('tag accent');
    expect(within(wang).getByText('苏州 → 成都')).toBeTruthy();
    expect(within(wang).getByText('同路线 · 车长相同').className).toBe('hint-line accent');
    expect(within(wang).getByText('和他合作的服务费 ¥300')).toBeTruthy();
    expect(within(cardOf('老李')).getByText('和他合作的服务费 ¥200 – ¥300')).toBeTruthy();
    expect(within(cardOf(HOSTILE)).getByText('苏E·3K721 · 9.6米')).toBeTruthy();
    expect(within(cardOf(HOSTILE)).queryByText('合作', { exact: false })).toBeNull();
    // An unmasked phone needs no "显示号码".
    const unnamed = cardOf('司机');
    expect(numberIn('司机')).toBe('13900000003');
    expect(within(unnamed).getByText('路线未知')).toBeTruthy();
    expect(within(unnamed).queryByRole('button', { name: '显示号码' })).toBeNull();
  });

  it.each<[string, HostReply, string]>([
    ['no drivers', () => ({ items: [] }), '暂无推荐，可以手动录入。'],
    [
      'failure with a message',
      () => {
        throw '409:订单已配车';
      },
      '订单已配车',
    ],
    [
      'failure without one',
      () => {
        throw '500:';
      },
      '推荐加载失败',
    ],
  ])('loaded with %s', async (_name, reply, text) => {
    renderCard({ [listPath(7)]: reply });
    await advance();
    expect(has(text)).toBe(true);
    expect(has('正在匹配司机…')).toBe(false);
    expect((button('导出') as HTMLButtonElement).disabled).toBe(true);
    if (text !== '暂无推荐，可以手动录入。') expect(has('暂无推荐，可以手动录入。')).toBe(false);
  });

  it('drops the list of an order no longer shown', async () => {
    const late = deferred();
    const { show } = renderCard({
      [listPath(7)]: () => late.promise,
      [listPath(8)]: () => ({ items: [{ name: '小周', phone: '13700000008' }] }),
    });
    await advance();
    show(8);
    await advance();
    late.resolve({ items: DRIVERS });
    await advance();
    const names = Array.from(document.querySelectorAll('.driver-card strong')).map((n) => n.textContent);
    expect(names).toEqual(['小周']);
  });

  it('shows a number once revealed, and on a later order without another reveal', async () => {
    const answer = deferred();
    const { host, show } = renderCard({ [REVEAL]: () => answer.promise, [listPath(8)]: () => ({ items: DRIVERS }) });
    await advance();
    fireEvent.click(within(cardOf('老王')).getByRole('button', { name: '显示号码' }));
    await advance();
    const busy = within(cardOf('老王')).getByRole('button', { name: '取号中…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect((within(cardOf('老王')).getByRole('button', { name: '有空 · 选用' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    answer.resolve({ phone: '138-0000-0002' });
    await advance();
    expect(numberIn('老王')).toBe('13800000002');
    expect(within(cardOf('老王')).queryByRole('button', { name: '显示号码' })).toBeNull();

    show(8);
    await advance();
    expect(numberIn('老王')).toBe('13800000002');
    expect(numberIn('老李')).toBe('138****0004');
    expect(reveals(host)).toEqual(['tB']);
  });

  it.each<[string, Record<string, unknown>, HostReply, string]>([
    ['masked without a token', { dialToken: '' }, revealByToken, '没有可联系的号码'],
    ['too few digits', {}, () => ({ phone: '123456' }), '没有可联系的号码'],
    [
      'refused without a message',
      {},
      () => {
        throw '500:';
      },
      '取号失败',
    ],
  ])('a number that cannot be had: %s', async (_name, fields, reply, text) => {
    const { onNotice } = renderCard({
      [listPath(7)]: () => ({ items: [{ ...DRIVERS[0], name: '小赵', ...fields }] }),
      [REVEAL]: reply,
    });
    await advance();
    fireEvent.click(button('显示号码'));
    await advance();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(numberIn('小赵')).toBe('138****0001');
    expect(onNotice).not.toHaveBeenCalled();
  });

  it('picks with the driver number, revealing only what is not shown yet', async () => {
    const { host, onPick, onNotice } = renderCard();
    await advance();
    fireEvent.click(within(cardOf('司机')).getByRole('button', { name: '有空 · 选用' }));
    await advance();
    expect(onPick).toHaveBeenLastCalledWith({ phone: '13900000003', name: '', plate: '' });
    fireEvent.click(within(cardOf(HOSTILE)).getByRole('button', { name: '有空 · 选用' }));
    await advance();
    expect(onPick).toHaveBeenLastCalledWith({ phone: '13800000001', name: HOSTILE, plate: '苏E·3K721' });
    expect(numberIn(HOSTILE)).toBe('13800000001');
    // Shown now: picked at once.
    fireEvent.click(within(cardOf(HOSTILE)).getByRole('button', { name: '有空 · 选用' }));
    expect(onPick).toHaveBeenCalledTimes(3);
    await advance();
    expect(reveals(host)).toEqual(['tA']);
    expect(onNotice).not.toHaveBeenCalled();
  });

  it('tells a failed pick in the order view notice', async () => {
    const { onPick, onNotice } = renderCard({
      [REVEAL]: () => {
        throw '403:号码已过期';
      },
    });
    await advance();
    fireEvent.click(within(cardOf('老王')).getByRole('button', { name: '有空 · 选用' }));
    await advance();
    expect(onNotice).toHaveBeenCalledWith('号码已过期', 'bad');
    expect(onPick).not.toHaveBeenCalled();
  });
});

describe('export', () => {
  it('reveals one driver after another, then saves the file', async () => {
    const answers = [deferred(), deferred(), deferred()];
    const { host, onNotice } = renderCard({
      [REVEAL]: () => answers[host.apiCalls('/calls/reveal').length - 1]!.promise,
      [SAVE]: () => true,
    });
    await advance();
    fireEvent.click(button('导出'));
    await advance();
    expect((button('导出中…') as HTMLButtonElement).disabled).toBe(true);
    // Backend order, not the shown groups; the unmasked phone needs no reveal.
    for (const [i, token] of ['tA', 'tB', 'tD'].entries()) {
      expect(reveals(host)).toEqual(['tA', 'tB', 'tD'].slice(0, i + 1));
      answers[i]!.resolve({ phone: revealed[token] });
      await advance();
    }
    const saves = host.calls.filter((c) => c.cmd === SAVE);
    expect(saves).toHaveLength(1);
    expect(saves[0]!.args.defaultName).toBe('推荐司机_A_B_20250501090507.csv');
    expect(
      String(saves[0]!.args.contents)
        .split('\n')
        .map((line) => line.split(',')[1]),
    ).toEqual(['电话', '13800000001', '13800000002', '13900000003', '13800000004']);
    expect(onNotice).toHaveBeenCalledWith('已导出 4 位司机', 'ok');
    expect(button('导出')).toBeTruthy();
    expect(numberIn('老李')).toBe('13800000004');
  });

  it('stops at the first number it cannot get, without a file', async () => {
    const { host, onNotice } = renderCard({
      [REVEAL]: (args) => {
        if ((args.body as { dialToken: string }).dialToken === 'tB') throw '404:号码已失效';
        return revealByToken(args);
      },
      [SAVE]: () => true,
    });
    await advance();
    fireEvent.click(button('导出'));
    await advance();
    expect(reveals(host)).toEqual(['tA', 'tB']);
    expect(host.calls.some((c) => c.cmd === SAVE)).toBe(false);
    expect(screen.getByText('号码已失效').className).toBe('banner bad');
    expect(onNotice.mock.calls).toEqual([['号码已失效', 'bad']]);
    expect(numberIn(HOSTILE)).toBe('13800000001');
    expect((button('导出') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each<[string, HostReply, string | null]>([
    ['cancelled', () => false, null],
    [
      'writing failed',
      () => {
        throw '保存失败';
      },
      '导出失败',
    ],
  ])('save dialog %s', async (_name, reply, text) => {
    driverNumberCache.set('tA', '13800000001');
    driverNumberCache.set('tB', '13800000002');
    driverNumberCache.set('tD', '13800000004');
    const { host, onNotice } = renderCard({ [SAVE]: reply });
    await advance();
    fireEvent.click(button('导出'));
    await advance();
    expect(reveals(host)).toEqual([]);
    expect(host.calls.filter((c) => c.cmd === SAVE)).toHaveLength(1);
    if (text) {
      expect(screen.getByText(text).className).toBe('banner bad');
      expect(onNotice.mock.calls).toEqual([[text, 'bad']]);
    } else {
      expect(onNotice).not.toHaveBeenCalled();
      expect(document.querySelector('.banner')).toBeNull();
    }
  });
});
