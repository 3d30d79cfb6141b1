import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalizeOrder, type Order } from './model';
import { isCallbackDue } from './listing';
import { OrderCard } from './OrderCard';

// Rows hold under both machine zones: the deadlines are China wall-clock
// texts and the fixed now is set as an epoch time.
const NOW = Date.UTC(2025, 3, 30, 23, 59, 58); // 2025-05-01 07:59:58 China time

afterEach(() => {
  vi.useRealTimers();
});

function order(raw: Record<string, unknown>): Order {
  const o = normalizeOrder({ id: 5, orderNo: 'D5', ...raw });
  if (!o) throw new Error('fixture is no order');
  return o;
}

function renderCard(o: Order, busy?: string) {
  const onOpen = vi.fn();
  const onAction = vi.fn();
  render(<OrderCard order={o} active={false} busy={busy} callbackDue={isCallbackDue(o, NOW)} onOpen={onOpen} onAction={onAction} />);
  return { onOpen, onAction };
}

function buttons(): string[] {
  return Array.from(document.querySelectorAll<HTMLButtonElement>('.order-card-actions button')).map((b) => {
    const disabled = b.disabled ? ' (disabled)' : '';
    return `${b.textContent}${disabled}`;
  });
}

describe('order card actions', () => {
  it.each<[string, Record<string, unknown>, string | undefined, string[]]>([
    ['pending', { status: 'order_pending_accept' }, undefined, ['立即接单']],
    ['pending, accepting', { status: 'order_pending_accept' }, 'accept', ['接单中… (disabled)']],
    ['pending, expired', { status: 'order_pending_accept', deadlineExpired: '1' }, undefined, ['已超时不可接 (disabled)']],
    ['pending with a dial token', { status: 'order_pending_accept', contactDialToken: 't' }, undefined, ['立即接单']],
    ['following', { status: 'order_following' }, undefined, ['置顶', '锁单', '备注', '纠错']],
    ['following, marked, noted, callable', {
      status: 'order_following', pinned: 1, locked: 'true', staffNote: '晚上再打', contactDialToken: 't',
    }, undefined, ['联系货主', '取消置顶', '取消锁单', '改备注', '纠错']],
    ['following, revealing', { status: 'order_following', contactDialToken: 't' }, 'call', [
      '取号中… (disabled)', '置顶 (disabled)', '锁单 (disabled)', '备注 (disabled)', '纠错 (disabled)',
    ]],
    ['following, pinning', { status: 'order_following' }, 'pin', [
      '置顶 (disabled)', '锁单 (disabled)', '备注 (disabled)', '纠错 (disabled)',
    ]],
    ['deal under review, callable', { status: 'order_deal_pending_review', contactDialToken: 't' }, undefined, ['联系货主']],
    ['deal under review', { status: 'order_deal_pending_review' }, undefined, []],
    ['correction under review', { status: 'order_invalid_source_pending_review', contactDialToken: 't' }, undefined, [
      '撤回纠错',
    ]],
    ['completed', { status: 'order_completed', contactDialToken: 't' }, undefined, []],
    ['unknown status', { status: 'order_archived' }, undefined, []],
  ])('%s', (_name, raw, busy, expected) => {
    renderCard(order(raw), busy);
    expect(buttons()).toEqual(expected);
  });

  it('opens on a click on the card or on its title button (the keyboard\'s way in), never from its action area', () => {
    const o = order({ status: 'order_following' });
    const { onOpen, onAction } = renderCard(o);
    const card = screen.getByText('D5').closest('.row-card') as HTMLElement;
    fireEvent.click(within(card).getByRole('button', { name: '锁单' }));
    expect(onAction).toHaveBeenCalledWith(o, 'lock');
    expect(onOpen).not.toHaveBeenCalled();
    fireEvent.click(card);
    const title = card.querySelector('.card-title') as HTMLElement;
    expect(title.tagName).toBe('BUTTON');
    fireEvent.click(title);
    expect(onOpen).toHaveBeenCalledTimes(2);
  });
});

describe('order card look', () => {
  it('counts down to the deadline and turns the badge bad when it runs out', () => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    renderCard(
      order({
        status: 'order_pending_accept',
        statusLabel: '待接单',
        deadlineAt: '2025-05-01T08:00:00',
        deadlineLabel: '接单时限',
        freightAmount: 3200,
      }),
    );
    const countdown = () => document.querySelector('.countdown')!;
    const badge = () => screen.getByText('待接单');
    expect(countdown().parentElement!.textContent).toBe('D5 · ¥3,200 · 接单时限 00:00:02');
    expect(countdown().className).toBe('countdown warn');
    expect(badge().className).toBe('tag tone');

    act(() => vi.advanceTimersByTime(1_000));
    expect(countdown().textContent).toBe('接单时限 00:00:01');
    act(() => vi.advanceTimersByTime(1_000));
    expect(countdown().textContent).toBe('接单时限 已到期');
    expect(countdown().className).toBe('countdown bad');
    expect(badge().className).toBe('tag bad');
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['expired by the backend', { deadlineExpired: true, deadlineAt: '2025-05-02 08:00' }, 'tag bad', '1天 00:00:02'],
    ['a bare date: the label alone', { deadlineAt: '2025-05-01', deadlineLabel: '配车时限' }, 'tag tone', '配车时限'],
  ])('a deadline %s', (_name, raw, badgeClass, text) => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    renderCard(order({ status: 'order_following', logisticsProgress: 'lp_loading', ...raw }));
    expect(screen.getByText('装货').className).toBe(badgeClass);
    expect(document.querySelector('.countdown')!.textContent).toBe(text);
  });

  it('sets the tone, tags and hint, and shows backend text as text', () => {
    renderCard(
      order({
        status: 'order_following',
        logisticsProgress: 'lp_in_transit',
        greenChannel: true,
        selfEntered: true,
        pinned: true,
        remark: '<img src=x onerror=alert(1)>',
        canSubmitDeal: true,
      }),
    );
    const card = screen.getByText('D5').closest('.row-card') as HTMLElement;
    expect(card.className).toMatch(/^row-card pick tone order-card tone-\d+ pinned$/);
    // The colours come from a shared rule, never from the card's own style attribute.
    expect(card.getAttribute('style')).toBeNull();
    expect(toneRule(card)).toContain('--tone-bar:#5b6ba5');
    expect(toneRule(card)).toContain('--tone-bg:#f7f8fc');
    expect(
      Array.from(card.querySelectorAll('.order-card-tags .tag')).map((t) => `${t.className}:${t.textContent}`),
    ).toEqual(['tag green:绿通', 'tag mine:自录', 'tag accent:置顶', 'tag tone:运输']);
    expect(screen.getByText('待提交成交').className).toBe('hint-line accent');
    expect(screen.getByText('备注：<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(card.querySelector('img')).toBeNull();
  });

  it('gives cards of one tone one class and one rule, another tone its own', () => {
    const following = order({ status: 'order_following', logisticsProgress: 'lp_loading' });
    render(
      <>
        <OrderCard order={{ ...following, id: 1 }} active={false} busy={undefined} callbackDue={false} onOpen={() => {}} onAction={() => {}} />
        <OrderCard order={{ ...following, id: 2 }} active={false} busy={undefined} callbackDue={false} onOpen={() => {}} onAction={() => {}} />
        <OrderCard order={order({ id: 3, status: 'order_pending_accept' })} active={false} busy={undefined} callbackDue={false} onOpen={() => {}} onAction={() => {}} />
      </>,
    );
    const [a, b, c] = Array.from(document.querySelectorAll<HTMLElement>('.order-card')).map(toneOf);
    expect(a).toBe(b);
    expect(c).not.toBe(a);
    const rules = Array.from(document.querySelectorAll('style')).map((st) => st.textContent ?? '').join('');
    expect(rules.split(`.order-card.${a}{`).length - 1).toBe(1);
    expect(rules).toContain(`.order-card.${c}{--tone-fg:#956400;--tone-soft:#fbf3db;--tone-bar:#d4a017;--tone-bg:#fffcf5}`);
  });
});

/** The card's tone class. */
function toneOf(card: HTMLElement): string {
  return Array.from(card.classList).find((c) => /^tone-\d+$/.test(c)) ?? '';
}

/** The style sheet rule of the card's tone class. */
function toneRule(card: HTMLElement): string {
  const name = toneOf(card);
  const text = Array.from(document.querySelectorAll('style')).map((st) => st.textContent ?? '').join('');
  return text.split('\n').find((rule) => rule.startsWith(`.order-card.${name}{`)) ?? '';
}
