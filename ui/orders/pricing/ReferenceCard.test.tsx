import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeOrder, type Order } from '../model';
import { confirmationText } from './confirmation';
import { ReferenceCard } from './ReferenceCard';

// Runs under both machine zones; the card reads no clock, the copy label's
// moment runs on fake timers.

const BASE = {
  id: 9,
  status: 'order_following',
  logisticsProgress: 'lp_inquiry',
  origin: '江苏苏州',
  dest: '北京',
  contactPhone: '13912345678',
  phoneVisible: true,
  vehicleType: '高栏',
  vehicleLength: '9.6米',
  distanceKm: 300,
  freightAmount: 1500,
  weightTons: 10,
};

function order(fields: Record<string, unknown> = {}): Order {
  return normalizeOrder({ ...BASE, ...fields })!;
}

let clipboard: { writeText: ReturnType<typeof vi.fn> } | undefined;

beforeEach(() => {
  vi.useFakeTimers();
  clipboard = { writeText: vi.fn(async () => {}) };
  Object.defineProperty(navigator, 'clipboard', { get: () => clipboard, configurable: true });
});

afterEach(() => {
  vi.useRealTimers();
});

const advance = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const has = (text: string) => screen.queryByText(text) !== null;

describe('reference card', () => {
  it('shows the truck note, the guidance and the estimate of a 9.6 m order', () => {
    render(<ReferenceCard order={order()} />);
    expect(screen.getByRole('heading', { name: '本单参考' })).toBeTruthy();
    expect(screen.getByText('高栏车').parentElement?.textContent).toBe('货主要的是高栏车');
    expect(has('两边有栏，栏可以拆。问清立柱和护栏能不能拆。')).toBe(true);
    expect(screen.getByText(/^还在找车。/).className).toBe('note');
    for (const text of [
      '9.6 米 × 300 公里，对外参考 ¥1500–¥1650。 成本底大约 ¥1140。',
      '本单运费 ¥1500 不低于对外参考。',
      '手写口径：9.6 米在 300 公里以内，大约 2100 到 2300 元才值得看。',
      '只作谈价参考，不是成交价。确认文案不含货主电话。',
    ]) {
      expect(has(text)).toBe(true);
    }
    expect(has('以前我们赚过')).toBe(false);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ['no type at all', { vehicleType: ' ' }, true],
    ['a type without a note', { vehicleType: '半挂' }, false],
  ])('truck type: %s', (_name, fields, asked) => {
    render(<ReferenceCard order={order(fields)} />);
    expect(has('单上还没写车型。问清是高栏、平板、厢式还是冷藏，再按图找车。')).toBe(asked);
    expect(has('货主要的是')).toBe(false);
  });

  it('draws the profit history with its chart and own deals', () => {
    const history = {
      samples: [100, 150, 400],
      dealCount: 3,
      // The backend's minimum may lie under the samples: the headline uses it, the chart the samples.
      earnedMin: 80,
      earnedMax: 400,
      earnedAvg: 210,
      ownDeals: [{ orderNo: 'LC-12', at: '2026-03-01', earned: 150 }],
    };
    render(<ReferenceCard order={order({ shipperHistory: history })} />);
    expect(has('¥80 – ¥400 · 3 单，平均 ¥210')).toBe(true);
    expect(has('这是他接受过的溢价。报价按这个区间来。')).toBe(true);
    const columns = screen.getAllByRole('listitem');
    expect(columns.map((c) => c.textContent)).toEqual(['2¥100 ¥200', '0¥200 ¥300', '1¥300 ¥400']);
    const bars = Array.from(document.querySelectorAll<HTMLElement>('.profit-bar')).map((b) => b.style.height);
    expect(bars).toEqual(['48px', '8px', '24px']);
    expect(has('你自己做过的')).toBe(true);
    expect(document.querySelector('.own-deal')?.textContent).toBe('LC-12  2026-03-01  赚 ¥150');
  });

  it.each<[string, Record<string, unknown>, string | null, boolean]>([
    ['one value: no chart', { shipperHistory: { samples: [300, 300], dealCount: 2 } }, '¥300 · 2 单', false],
    ['returning without history', { isReturning: true }, null, true],
    ['returning with unreadable samples', { isReturning: true, shipperHistory: { samples: ['abc'] } }, null, true],
    ['neither', {}, null, false],
  ])('profit box: %s', (_name, fields, headline, waiting) => {
    render(<ReferenceCard order={order(fields)} />);
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
    if (headline) expect(has(headline)).toBe(true);
    expect(has('这位老客户还没有可参考的历史盈利。有成交记录后，这里会标出以前赚过的区间。')).toBe(waiting);
  });

  it('shows backend text as text', () => {
    const hostile = '<img src=x onerror="alert(1)"><script>alert(2)</script>';
    render(
      <ReferenceCard
        order={order({
          vehicleType: `<b>冷藏</b>${hostile}`,
          shipperHistory: { samples: [1, 2], ownDeals: [{ orderNo: hostile, at: hostile, earned: 5 }] },
        })}
      />,
    );
    expect(document.querySelector('img, script, b')).toBeNull();
    expect(document.querySelector('.own-deal')?.textContent).toBe(`${hostile}  ${hostile}  赚 ¥5`);
    expect(has('冷藏车')).toBe(true);
  });
});

describe('copy confirmation', () => {
  it('copies the text and reads "已复制" for 1.4 seconds', async () => {
    const shown = order({ assignedDriver: { phone: '13700001111', plate: '苏E12345' } });
    render(<ReferenceCard order={shown} />);
    fireEvent.click(screen.getByRole('button', { name: '复制确认文案' }));
    await advance();
    expect(clipboard?.writeText).toHaveBeenCalledWith(confirmationText(shown));
    expect(clipboard?.writeText.mock.calls[0]?.[0]).not.toContain('13912345678');
    await advance(1399);
    expect(screen.getByRole('button', { name: '已复制' })).toBeTruthy();
    await advance(1);
    expect(screen.getByRole('button', { name: '复制确认文案' })).toBeTruthy();
  });

  it('never carries "已复制" to the next order', async () => {
    const view = render(<ReferenceCard order={order()} />);
    fireEvent.click(screen.getByRole('button', { name: '复制确认文案' }));
    await advance();
    expect(screen.getByRole('button', { name: '已复制' })).toBeTruthy();
    view.rerender(<ReferenceCard order={order({ id: 10, origin: '山东临沂' })} />);
    expect(screen.getByRole('button', { name: '复制确认文案' })).toBeTruthy();
    // Back to the first order, the moment has not come with it either.
    view.rerender(<ReferenceCard order={order()} />);
    expect(screen.getByRole('button', { name: '复制确认文案' })).toBeTruthy();
  });

  it.each<[string, () => void]>([
    ['a refused write', () => clipboard?.writeText.mockRejectedValueOnce(new DOMException('denied', 'NotAllowedError'))],
    ['no clipboard', () => (clipboard = undefined)],
  ])('keeps the label after %s', async (_name, refuse) => {
    refuse();
    render(<ReferenceCard order={order()} />);
    fireEvent.click(screen.getByRole('button', { name: '复制确认文案' }));
    await advance();
    expect(screen.getByRole('button', { name: '复制确认文案' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '已复制' })).toBeNull();
  });
});
