import { act, fireEvent, render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MANUAL_LOCK_EVENT } from '../../frame/api';
import { sessionFromAnswer, writeSession, type Session } from '../../frame/session';
import { installFakeHost, removeFakeHost } from '../../frame/testHost';
import { Shell } from './Shell';

// A fault while one view or one pop-up is drawn: the shell keeps its rail and
// every other view, and the broken part offers "重新加载".

/** The parts that throw while drawn; each stand-in view shows its name otherwise. */
const broken = new Set<string>();
const mounts = new Map<string, number>();

function StandIn({ name }: { name: string }) {
  if (broken.has(name)) throw new Error(`${name} cannot be drawn`);
  useEffect(() => {
    mounts.set(name, (mounts.get(name) ?? 0) + 1);
  }, [name]);
  return <h1>{name}</h1>;
}

vi.mock('./views', () => ({
  LeadsView: () => <StandIn name="线索视图" />,
  OrdersView: () => <StandIn name="订单视图" />,
  WorkbenchView: () => <StandIn name="工作台视图" />,
  MessagesView: () => <StandIn name="消息视图" />,
  AccountView: () => <StandIn name="我的视图" />,
  NoticesPopup: ({ onIdle }: { onIdle: () => void }) => {
    if (broken.has('公告')) throw new Error('公告 cannot be drawn');
    useEffect(onIdle, [onIdle]);
    return null;
  },
  ReclaimDueDialog: ({ onVisibleChange }: { onVisibleChange: (visible: boolean) => void }) => {
    useEffect(() => onVisibleChange(false), [onVisibleChange]);
    return <p>回收提醒已查</p>;
  },
  DuePopup: () => null,
}));

const SESSION: Session = sessionFromAnswer({ token: 'tok-a', employee: { id: 9, username: 'zhao' } });

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  writeSession(SESSION);
  broken.clear();
  mounts.clear();
  installFakeHost({ 'api_call GET /me/badges': () => ({}) });
  // React reports a caught fault too; the test reads what the boundary wrote.
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  consoleError.mockRestore();
  removeFakeHost();
});

const shell = () => render(<Shell session={SESSION} onSessionChange={() => {}} onLogout={() => {}} />);
const rail = (label: string) => fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${label}`) }));
const stageTitle = () => screen.queryByRole('heading', { level: 1 })?.textContent ?? null;
const faultWritten = (what: string) =>
  consoleError.mock.calls.some(([first]) => typeof first === 'string' && first.includes(what) && first.includes('at '));

describe('a view that fails while drawn', () => {
  it('shows 页面出错了 in its place; the rail, the lock button and the other views keep working', () => {
    broken.add('消息视图');
    shell();
    rail('消息');
    expect(screen.getByRole('alert').textContent).toContain('页面出错了');
    expect(faultWritten('消息视图 cannot be drawn')).toBe(true);

    const onLock = vi.fn();
    window.addEventListener(MANUAL_LOCK_EVENT, onLock);
    fireEvent.click(screen.getByRole('button', { name: '锁屏' }));
    window.removeEventListener(MANUAL_LOCK_EVENT, onLock);
    expect(onLock).toHaveBeenCalledTimes(1);

    rail('订单');
    expect(stageTitle()).toBe('订单视图');
    expect(screen.queryByRole('alert')).toBeNull();
    // Chosen again, the view is built afresh (and fails afresh).
    rail('消息');
    expect(screen.getByRole('alert').textContent).toContain('页面出错了');
  });

  it('重新加载 builds the view afresh', () => {
    broken.add('订单视图');
    shell();
    rail('订单');
    expect(stageTitle()).toBeNull();
    broken.delete('订单视图');
    fireEvent.click(screen.getByRole('button', { name: '重新加载' }));
    expect(stageTitle()).toBe('订单视图');
    expect(mounts.get('订单视图')).toBe(1);
    expect(screen.queryByText('页面出错了')).toBeNull();
  });
});

describe('a pop-up that fails while drawn', () => {
  it('shows as a dialog of its own; closing it lets the next pop-up come and the view stays', async () => {
    broken.add('公告');
    shell();
    await act(async () => {});
    expect(stageTitle()).toBe('线索视图');
    expect(screen.getByRole('dialog', { name: '页面出错了' })).toBeTruthy();
    expect(screen.queryByText('回收提醒已查')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('回收提醒已查')).toBeTruthy();
    expect(stageTitle()).toBe('线索视图');
  });
});
