import { fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  DuePopupProps,
  LeadsViewProps,
  MessagesViewProps,
  NoticesPopupProps,
  OrdersViewProps,
  ReclaimDueDialogProps,
} from '../../frame/moduleViews';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost } from '../../frame/testHost';
import type { WorkbenchViewProps } from './views';

// Stand-in module views that expose the actions the shell gives them.
const mounts = vi.hoisted(() => ({ leads: [] as string[], due: 0 }));

vi.mock('./views', () => ({
  LeadsView: ({ start, onOpenOrder }: LeadsViewProps) => {
    useEffect(() => {
      mounts.leads.push(JSON.stringify(start));
    }, [start]);
    return (
      <div>
        <p>leads {JSON.stringify(start)}</p>
        <button onClick={() => onOpenOrder(77)}>lead→order</button>
      </div>
    );
  },
  OrdersView: ({ focus, onFocusConsumed }: OrdersViewProps) => (
    <div>
      <p>orders {JSON.stringify(focus)}</p>
      <button onClick={onFocusConsumed}>consume</button>
    </div>
  ),
  WorkbenchView: ({ onOpenOrder, onOpenFollowing, onOpenReviews }: WorkbenchViewProps) => (
    <div>
      <button onClick={() => onOpenOrder(5)}>wb→order</button>
      <button onClick={onOpenFollowing}>wb→following</button>
      <button onClick={onOpenReviews}>wb→reviews</button>
    </div>
  ),
  MessagesView: ({ isManager, onOpenLeads, onOpenReviews }: MessagesViewProps) => (
    <div>
      <p>manager {String(isManager)}</p>
      <button onClick={() => onOpenLeads('c')}>msg→leads c</button>
      <button onClick={() => onOpenLeads('zz')}>msg→leads zz</button>
      <button onClick={onOpenReviews}>msg→reviews</button>
    </div>
  ),
  AccountView: () => <p>account</p>,
  NoticesPopup: ({ onIdle }: NoticesPopupProps) => <button onClick={onIdle}>notices done</button>,
  ReclaimDueDialog: ({ onVisibleChange, onOpen }: ReclaimDueDialogProps) => (
    <div>
      <p>reclaim dialog</p>
      <button onClick={() => onVisibleChange(true)}>reclaim shows</button>
      <button onClick={() => onVisibleChange(false)}>reclaim hides</button>
      <button onClick={() => onOpen('b')}>reclaim→b</button>
      <button onClick={() => onOpen('x')}>reclaim→x</button>
    </div>
  ),
  DuePopup: ({ onOpen }: DuePopupProps) => {
    useEffect(() => {
      mounts.due += 1;
    }, []);
    return <button onClick={() => onOpen(12)}>due→12</button>;
  },
}));

const { Shell } = await import('./Shell');

const SESSION = sessionFromAnswer({ token: 't', employee: { id: 1, username: 'u', isManager: true } });

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
  mounts.leads.length = 0;
  mounts.due = 0;
  installFakeHost({ 'api_call GET /me/badges': () => ({}) });
  render(<Shell session={SESSION} onSessionChange={() => {}} onLogout={() => {}} />);
});

afterEach(() => removeFakeHost());

const go = (label: string) => fireEvent.click(screen.getByRole('button', { name: label }));

describe('shell navigation', () => {
  it.each<[string, string]>([
    ['wb→order', 'orders {"orderId":5}'],
    ['wb→following', 'orders {"following":true}'],
    ['wb→reviews', 'orders {"reviews":true}'],
  ])('the workbench action %s lands on the orders module with that focus', (action, shown) => {
    go('工作台');
    go(action);
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.getByRole('button', { name: '订单' }).className).toBe('active');
    go('consume');
    expect(screen.getByText('orders null')).toBeTruthy();
  });

  it('opening leads from outside rebuilds the leads view every time, even for the same start', () => {
    expect(mounts.leads).toEqual(['{"channel":"live","scope":"open"}']);
    go('消息');
    expect(screen.getByText('manager true')).toBeTruthy();
    go('msg→leads c');
    go('消息');
    go('msg→leads c');
    go('消息');
    go('msg→leads zz');
    expect(mounts.leads).toEqual([
      '{"channel":"live","scope":"open"}',
      '{"channel":"c","scope":"returning"}',
      '{"channel":"c","scope":"returning"}',
      '{"channel":"a","scope":"returning"}',
    ]);
    // The rail entry shows the leads view with the last start.
    go('我的');
    go('货主线索');
    expect(screen.getByText('leads {"channel":"a","scope":"returning"}')).toBeTruthy();
  });

  it('the leads view opens an order', () => {
    go('lead→order');
    expect(screen.getByText('orders {"orderId":77}')).toBeTruthy();
  });
});

describe('start-up pop-ups', () => {
  const shown = (label: string) => screen.queryByRole('button', { name: label }) !== null;

  it('come one at a time: notices, the reclaim warning, then the due appointments', () => {
    expect([shown('notices done'), shown('reclaim shows'), shown('due→12')]).toEqual([true, false, false]);
    go('notices done');
    expect(shown('notices done')).toBe(false);
    // The reclaim dialog counts as showing until it says otherwise.
    expect([shown('reclaim shows'), shown('due→12')]).toEqual([true, false]);
    go('reclaim hides');
    expect(shown('due→12')).toBe(true);
    // Shown again: the due pop-up goes, and comes back built afresh.
    go('reclaim shows');
    expect(shown('due→12')).toBe(false);
    go('reclaim hides');
    expect(shown('due→12')).toBe(true);
    expect(mounts.due).toBe(2);
  });

  it.each<[string, string]>([
    ['reclaim→b', 'leads {"channel":"b","scope":"returning"}'],
    ['reclaim→x', 'leads {"channel":"a","scope":"returning"}'],
    ['due→12', 'leads {"channel":"a","scope":"followed","leadId":12}'],
  ])('%s opens the leads view there, even from another module', (action, start) => {
    go('notices done');
    go('reclaim hides');
    go('订单');
    go(action);
    expect(screen.getByText(start)).toBeTruthy();
    expect(screen.getByRole('button', { name: '货主线索' }).className).toBe('active');
  });
});
