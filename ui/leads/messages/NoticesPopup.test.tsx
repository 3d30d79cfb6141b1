import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { NoticesPopup } from './NoticesPopup';

// npm test runs this file under two machine zones (UTC and America/New_York);
// the publication time shows as the backend's China wall-clock text in both.

const HOSTILE = '<img src=x onerror="alert(1)">';
const settle = () => act(async () => {});
const button = (name: string) => screen.getByRole('button', { name });
const title = () => screen.queryByRole('dialog')?.querySelector('h2')?.textContent ?? null;

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
});

afterEach(() => removeFakeHost());

const NOTICES = [
  {
    id: 1,
    kind: 'announce',
    title: '五一放假',
    body: '5月1日至5日放假\n6日上班',
    authorName: '行政部',
    publishedAt: '2026-04-28T18:05:09Z',
  },
  { id: 2, kind: 'announce', title: '已读过', seen: true },
  { id: 3, kind: 'system', title: '系统消息' },
  { id: 4, kind: 'announce', title: HOSTILE, body: HOSTILE, seen: 1 },
  { id: 5, kind: 'announce', title: '新运价', seen: '1' },
  { id: 0, kind: 'announce', title: '无编号' },
  { id: 6, kind: 'announce', title: '安全提醒', seen: false },
];

function popup(replies: Record<string, HostReply> = {}) {
  const host = installFakeHost({
    'api_call GET /notices': () => ({ items: NOTICES }),
    'api_call POST /notices/read': () => ({}),
    device_profile: () => ({ id: 'dev-9', name: 'Mac' }),
    ...replies,
  });
  const onIdle = vi.fn();
  const view = render(<NoticesPopup onIdle={onIdle} />);
  return { host, onIdle, view, marked: () => host.apiCalls('/notices/read').map((c) => c.args.body) };
}

describe('notices pop-up', () => {
  it('walks through the unread announcements one at a time, then is idle once', async () => {
    const { onIdle, marked, view } = popup();
    await settle();
    expect(title()).toBe('公告 1/3');
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('.detail-title')?.textContent).toBe('五一放假');
    expect(dialog.querySelector('.meta')?.textContent).toBe('2026-04-28 18:05 · 行政部');
    expect(dialog.querySelector('.message-body')?.textContent).toBe('5月1日至5日放假\n6日上班');

    fireEvent.click(button('下一条'));
    await settle();
    expect(marked()).toEqual([{ id: 1, deviceId: 'dev-9' }]);
    expect(title()).toBe('公告 1/2');
    expect(screen.getByRole('dialog').querySelector('.detail-title')?.textContent).toBe('新运价');
    fireEvent.click(button('下一条'));
    await settle();
    expect(title()).toBe('公告');
    expect(onIdle).not.toHaveBeenCalled();
    fireEvent.click(button('知道了'));
    await settle();
    expect(marked()).toEqual([
      { id: 1, deviceId: 'dev-9' },
      { id: 5, deviceId: 'dev-9' },
      { id: 6, deviceId: 'dev-9' },
    ]);
    expect(title()).toBeNull();
    expect(onIdle).toHaveBeenCalledTimes(1);
    // Drawn again by its opener with another function, it stays idle once.
    view.rerender(<NoticesPopup onIdle={() => onIdle()} />);
    await settle();
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it.each<[string, () => void]>([
    ['关闭', () => fireEvent.click(button('关闭'))],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the backdrop', () => fireEvent.click(document.querySelector('.modal-back')!)],
  ])('%s marks the shown one read too', async (_name, close) => {
    const { marked } = popup();
    await settle();
    close();
    await settle();
    expect(marked()).toEqual([{ id: 1, deviceId: 'dev-9' }]);
    expect(title()).toBe('公告 1/2');
  });

  it('waits while marking: 提交中, and no way to close', async () => {
    const mark = deferred();
    const { host, marked, onIdle } = popup({
      'api_call GET /notices': () => ({ items: NOTICES.slice(0, 1) }),
      'api_call POST /notices/read': () => mark.promise,
    });
    await settle();
    fireEvent.click(button('知道了'));
    await settle();
    expect(button('提交中')).toHaveProperty('disabled', true);
    expect(button('关闭')).toHaveProperty('disabled', true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(document.querySelector('.modal-back')!);
    await settle();
    expect(marked()).toHaveLength(1);
    expect(host.calls.filter((c) => c.cmd === 'device_profile')).toHaveLength(1);
    mark.resolve({});
    await settle();
    expect(title()).toBeNull();
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Record<string, HostReply>, string]>([
    ['a failed mark', { 'api_call POST /notices/read': () => { throw '500:'; } }, '暂时无法标记已读'],
    ['a failed mark with its message', { 'api_call POST /notices/read': () => { throw '503:服务忙'; } }, '服务忙'],
    ['no device id', { device_profile: () => { throw '设备不可用'; } }, '暂时无法标记已读'],
  ])('%s keeps the notice shown and the reminders waiting', async (_name, replies, text) => {
    const { onIdle } = popup(replies);
    await settle();
    fireEvent.click(button('下一条'));
    await settle();
    expect(title()).toBe('公告 1/3');
    expect(screen.getByRole('dialog').querySelector('.banner.bad')?.textContent).toBe(text);
    expect(button('下一条')).toHaveProperty('disabled', false);
    expect(onIdle).not.toHaveBeenCalled();
  });

  it('a later success clears the error and moves on', async () => {
    let fail = true;
    popup({
      'api_call POST /notices/read': () => {
        if (fail) throw '500:';
        return {};
      },
    });
    await settle();
    fireEvent.click(button('下一条'));
    await settle();
    fail = false;
    fireEvent.click(button('下一条'));
    await settle();
    expect(title()).toBe('公告 1/2');
    expect(document.querySelector('.banner')).toBeNull();
  });

  it.each<[string, HostReply]>([
    ['no announcements', () => ({ items: [] })],
    ['only seen or other ones', () => ({ items: NOTICES.slice(1, 4) })],
    ['a malformed answer', () => ({ items: 'x' })],
    ['a failure', () => {
      throw '500:';
    }],
  ])('shows nothing and is idle at once for %s', async (_name, reply) => {
    const { onIdle } = popup({ 'api_call GET /notices': reply });
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it('shows hostile text as text', async () => {
    const items = [{ id: 7, kind: 'announce', title: HOSTILE, body: HOSTILE, authorName: HOSTILE }];
    popup({ 'api_call GET /notices': () => ({ items }) });
    await settle();
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('.detail-title')?.textContent).toBe(HOSTILE);
    expect(dialog.querySelector('.meta')?.textContent).toBe(HOSTILE);
    expect(document.querySelector('img')).toBeNull();
  });
});
