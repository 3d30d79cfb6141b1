import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { DuePopup } from './DuePopup';
import { readDueLeads, readReclaimDue } from './model';
import { ReclaimDueDialog } from './ReclaimDueDialog';

// npm test runs this file under two machine zones (UTC and America/New_York);
// the due-seen keys follow the UTC+8 day either way.

// 2026-05-01 10:00 in UTC+8.
const NOW = Date.UTC(2026, 4, 1, 2, 0, 0);
const DAY = 24 * 3600 * 1000;
const HOSTILE = '<img src=x onerror="alert(1)">';

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(async () => {});
const button = (name: string) => screen.getByRole('button', { name });

describe('readers', () => {
  it('reads the reclaim-due answer: a count of 0 or none counts the items', () => {
    const items = [
      { id: 1, channel: 'b', contactName: '', route: '济南 → 上海' },
      { id: 2, channel: 'a1', channelLabel: 'A1' },
      { id: 0, channel: 'c' },
      'junk',
    ];
    expect(readReclaimDue({ count: 0, items })).toEqual({
      count: 2,
      items: [
        { id: 1, channel: 'b', channelLabel: '', contactName: '货主', route: '济南 → 上海', leftText: '' },
        { id: 2, channel: 'a', channelLabel: 'A1', contactName: '货主', route: '', leftText: '' },
      ],
    });
    expect(readReclaimDue({ count: 'many', items }).count).toBe(2);
    expect(readReclaimDue({ count: '7', items }).count).toBe(7);
    expect(readReclaimDue({ count: -1, items }).count).toBe(-1);
    expect(readReclaimDue(null)).toEqual({ count: 0, items: [] });
  });

  it('reads due leads with their fallbacks', () => {
    expect(readDueLeads({ items: [{ id: '4', contactPhone: 13800001234, note: 'x' }, { id: -1 }] })).toEqual([
      { id: 4, contactName: '货主', contactPhone: '', route: '', whenText: '', note: 'x', title: '约定要到了' },
    ]);
    expect(readDueLeads({})).toEqual([]);
  });
});

describe('reclaim-due dialog', () => {
  let visibility: DocumentVisibilityState = 'visible';
  beforeEach(() => {
    visibility = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  });
  const setVisibility = (state: DocumentVisibilityState) =>
    act(() => {
      visibility = state;
      document.dispatchEvent(new Event('visibilitychange'));
    });

  function renderDialog(reply: HostReply) {
    const host = installFakeHost({ 'api_call GET /leads/reclaim-due': reply });
    const onVisibleChange = vi.fn();
    const onOpen = vi.fn();
    render(<ReclaimDueDialog onVisibleChange={onVisibleChange} onOpen={onOpen} />);
    return { host, onVisibleChange, onOpen, checks: () => host.apiCalls('/leads/reclaim-due').length };
  }
  const dialog = () => screen.queryByRole('dialog', { name: '线索即将回到线索池' });

  const FOUR = [
    { id: 1, channel: 'c', channelLabel: 'C线索', contactName: HOSTILE, route: '济南 → 上海', leftText: '还剩 2 天' },
    { id: 2, channel: 'a', contactName: '李四', leftText: '还剩 3 天' },
    { id: 3, channel: 'b', contactName: '王五' },
    { id: 4, channel: 'b', contactName: '赵六' },
  ];

  it('counts the items when the count is 0 and names the first three', async () => {
    const { onVisibleChange } = renderDialog(() => ({ count: 0, items: FOUR.slice(0, 2) }));
    expect(dialog()).toBeNull();
    expect(onVisibleChange).not.toHaveBeenCalled();
    await settle();
    expect(within(dialog()!).getByText(/^你有 2 条已反馈的线索，5 天内会回到线索池。/)).toBeTruthy();
    expect(onVisibleChange.mock.calls).toEqual([[true]]);
    expect(dialog()!.closest('.modal-back')?.className).toBe('modal-back update-back');
  });

  it('lists three leads: the name in bold, then channel, route and time left', async () => {
    renderDialog(() => ({ count: 4, items: FOUR }));
    await settle();
    expect(screen.getByText(/^你有 4 条/)).toBeTruthy();
    expect(Array.from(dialog()!.querySelectorAll('b')).map((b) => b.textContent)).toEqual([HOSTILE, '李四', '王五']);
    expect(Array.from(dialog()!.querySelectorAll('.hint-line')).map((l) => l.textContent)).toEqual([
      'C线索 · 济南 → 上海 · 还剩 2 天',
      '还剩 3 天',
      '',
    ]);
    expect(document.querySelector('img')).toBeNull();
  });

  it.each<[string, HostReply]>([
    ['no items and count 0', () => ({ count: 0, items: [] })],
    ['a negative count', () => ({ count: -2, items: FOUR })],
    ['a failure', () => {
      throw '500:';
    }],
  ])('stays hidden for %s and says so', async (_name, reply) => {
    const { onVisibleChange } = renderDialog(reply);
    await settle();
    expect(dialog()).toBeNull();
    expect(onVisibleChange.mock.calls).toEqual([[false]]);
  });

  it('ignores Escape and the backdrop; 稍后 quiets it until the window was hidden once', async () => {
    const { onVisibleChange, checks } = renderDialog(() => ({ count: 1, items: FOUR.slice(0, 1) }));
    await settle();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(document.querySelector('.modal-back')!);
    expect(dialog()).not.toBeNull();

    fireEvent.click(button('稍后'));
    expect(dialog()).toBeNull();
    expect(onVisibleChange.mock.calls).toEqual([[true], [false]]);

    // Back in view without having been hidden: still quiet, no call.
    setVisibility('visible');
    await settle();
    expect(dialog()).toBeNull();
    expect(checks()).toBe(1);

    setVisibility('hidden');
    setVisibility('visible');
    await settle();
    expect(checks()).toBe(2);
    expect(dialog()).not.toBeNull();
    expect(onVisibleChange.mock.calls).toEqual([[true], [false], [true]]);
  });

  it('drops a check that answers after 稍后', async () => {
    const answers = [deferred(), deferred()];
    let n = 0;
    const { onVisibleChange } = renderDialog(() => answers[n++]!.promise);
    answers[0]!.resolve({ count: 1, items: FOUR.slice(0, 1) });
    await settle();
    // Hidden and back: a new check starts while the dialog shows.
    setVisibility('hidden');
    setVisibility('visible');
    fireEvent.click(button('稍后'));
    answers[1]!.resolve({ count: 1, items: FOUR.slice(0, 1) });
    await settle();
    expect(dialog()).toBeNull();
    expect(onVisibleChange.mock.calls).toEqual([[true], [false]]);
  });

  it.each<[string, unknown[], string]>([
    ['the first lead channel', FOUR, 'c'],
    ['a when no lead is listed', [], 'a'],
  ])('去跟进 opens %s', async (_name, items, channel) => {
    const { onOpen, onVisibleChange } = renderDialog(() => ({ count: 3, items }));
    await settle();
    fireEvent.click(button('去跟进'));
    expect(onOpen.mock.calls).toEqual([[channel]]);
    expect(dialog()).toBeNull();
    expect(onVisibleChange).toHaveBeenLastCalledWith(false);
  });
});

describe('due pop-up', () => {
  const seenKey = (day: string) => `kr.desktop.due.${day}`;
  const LEADS = [
    { id: 11, contactName: '张三', contactPhone: '13800001111', whenText: '今天 10:30', route: '济南 → 上海', note: '周六装' },
    { id: 12, contactName: HOSTILE, title: '<b>马上</b>' },
    { id: 13, contactName: '王五' },
  ];

  function renderPopup(reply: HostReply = () => ({ items: LEADS })) {
    const host = installFakeHost({ 'api_call GET /leads/a/due': reply });
    const onOpen = vi.fn();
    const view = render(<DuePopup onOpen={onOpen} />);
    return { host, onOpen, view };
  }
  const title = () => screen.queryByRole('dialog')?.querySelector('h2')?.textContent;
  const seen = (day = '2026-05-01') => JSON.parse(localStorage.getItem(seenKey(day)) ?? '[]');

  it('shows the unseen leads one at a time and remembers each for today', async () => {
    localStorage.setItem(seenKey('2026-05-01'), JSON.stringify([11]));
    renderPopup();
    await settle();
    expect(title()).toBe('<b>马上</b> 1/2');
    expect(document.querySelector('img')).toBeNull();
    expect(button('下一条')).toBeTruthy();
    fireEvent.click(button('下一条'));
    expect(title()).toBe('约定要到了 2/2');
    fireEvent.click(button('知道了'));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(seen()).toEqual([11, 12, 13]);
  });

  it('shows a lead with its time, route, note and number', async () => {
    renderPopup(() => ({ items: LEADS.slice(0, 1) }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: '约定要到了' });
    expect(dialog.querySelector('.hint-line b')?.textContent).toBe('今天 10:30');
    expect(dialog.querySelector('.phone-num')?.textContent).toBe('13800001111');
    expect(within(dialog).getByText('济南 → 上海')).toBeTruthy();
    expect(within(dialog).getByText('周六装')).toBeTruthy();
    expect(button('知道了')).toBeTruthy();
  });

  it('closing counts as seen; 去跟进 ends the pop-up at that lead', async () => {
    const { onOpen } = renderPopup();
    await settle();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(title()).toBe('<b>马上</b> 2/3');
    fireEvent.click(button('去跟进'));
    expect(onOpen.mock.calls).toEqual([[12]]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(seen()).toEqual([11, 12]);
  });

  it('never shows when every lead was seen today, and shows them again the next day', async () => {
    localStorage.setItem(seenKey('2026-05-01'), JSON.stringify([11, 12, 13]));
    const first = renderPopup();
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    first.view.unmount();

    vi.setSystemTime(NOW + DAY);
    renderPopup();
    await settle();
    expect(title()).toBe('约定要到了 1/3');
  });

  it('shows nothing when the list fails', async () => {
    renderPopup(() => {
      throw '500:';
    });
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
