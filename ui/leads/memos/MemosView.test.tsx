import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, hostError, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { MemosView } from './MemosView';

// The page reads no clock; times are the backend's UTC+8 texts, cut to the
// minute, so every case holds under both machine zones.

const LIST = 'api_call GET /memos';
const ADD = 'api_call POST /memos';
const UPDATE = 'api_call POST /memos/update';
const DELETE = 'api_call POST /memos/delete';

interface StoredMemo {
  id: number;
  text: string;
  updatedAt?: string;
}

let stored: StoredMemo[];

function mount(replies: Record<string, HostReply> = {}) {
  const host = installFakeHost({
    [LIST]: () => ({ items: stored }),
    device_profile: () => ({ id: 'dev-1', name: 'Mac' }),
    [ADD]: () => ({}),
    [UPDATE]: () => ({}),
    [DELETE]: () => ({}),
    ...replies,
  });
  render(<MemosView onBack={() => {}} />);
  return { host, loads: () => host.apiCalls('/memos').filter((c) => c.args.method === 'GET').length };
}

const field = () => screen.getByPlaceholderText<HTMLTextAreaElement>('写一条待办或跟进要点');
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });
const noteOf = (text: string) => screen.getByText(text).closest<HTMLElement>('.memo-note')!;
const noteAt = (i: number) => document.querySelectorAll<HTMLElement>('.memo-note')[i]!;
const banner = () => document.querySelector('.banner.bad')?.textContent ?? null;
const bodies = (host: ReturnType<typeof installFakeHost>, path: string) =>
  host
    .apiCalls(path)
    .filter((c) => c.args.method === 'POST')
    .map((c) => c.args.body);

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 1 } }));
  stored = [
    { id: 1, text: '回电 昆山鑫隆\n<b>问清</b>装货时间', updatedAt: '2025-06-02T09:15:40.123Z' },
    { id: 2, text: '临沂 9.6 米 报价', updatedAt: '2025-06-02 08:05:00' },
    { id: 3, text: '义乌 零担' },
  ];
});

afterEach(() => {
  removeFakeHost();
});

describe('memos page', () => {
  it('shows each memo as text with its line breaks and its time', async () => {
    mount();
    await screen.findByText('临沂 9.6 米 报价');
    const first = noteAt(0).querySelector('.memo-text')!;
    expect(first.textContent).toBe('回电 昆山鑫隆\n<b>问清</b>装货时间');
    expect(first.querySelector('b')).toBeNull();
    expect(within(noteAt(0)).getByText('2025-06-02 09:15')).toBeTruthy();
    expect(
      within(noteOf('义乌 零担'))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['修改', '删除']);
  });

  it.each<[string, HostReply, string]>([
    ['the message', hostError('500:服务繁忙'), '服务繁忙'],
    ['its own text without one', hostError('500:'), '备忘录加载失败'],
  ])('a failed load shows %s', async (_name, reply, text) => {
    mount({ [LIST]: reply });
    await waitFor(() => expect(banner()).toBe(text));
  });

  it('"记下" with only blanks sends nothing', async () => {
    const { host } = mount();
    await screen.findByText('义乌 零担');
    fireEvent.change(field(), { target: { value: '  \n ' } });
    fireEvent.click(button('记下'));
    await act(async () => {});
    expect(bodies(host, '/memos')).toEqual([]);
  });

  it('"记下" pressed twice stores one memo, and empties the field only once it is stored', async () => {
    const post = deferred();
    const { host, loads } = mount({ [ADD]: () => post.promise });
    await screen.findByText('义乌 零担');
    fireEvent.change(field(), { target: { value: '  问 139-1234-5678 回单  ' } });
    fireEvent.click(button('记下'));
    fireEvent.click(button('记下'));
    await waitFor(() => expect(bodies(host, '/memos')).toHaveLength(1));
    expect(bodies(host, '/memos')[0]).toEqual({ text: '问 139-1234-5678 回单', deviceId: 'dev-1' });
    expect(button('记下').disabled).toBe(true);
    expect(field().value).toBe('  问 139-1234-5678 回单  ');

    stored = [{ id: 4, text: '问 139-1234-5678 回单' }, ...stored];
    await act(async () => post.resolve({}));
    await screen.findByText('问 139-1234-5678 回单');
    expect(field().value).toBe('');
    expect(loads()).toBe(2);
    await waitFor(() => expect(button('记下').disabled).toBe(false));
    fireEvent.click(button('记下'));
    expect(bodies(host, '/memos')).toHaveLength(1);
  });

  it.each<[string, HostReply, string]>([
    ['the message', hostError('400:备忘最多 2000 字'), '备忘最多 2000 字'],
    ['its own text without one', hostError('0:'), '保存失败'],
  ])('a failed "记下" shows %s and keeps the field', async (_name, reply, text) => {
    const { loads } = mount({ [ADD]: reply });
    await screen.findByText('义乌 零担');
    fireEvent.change(field(), { target: { value: '回电' } });
    fireEvent.click(button('记下'));
    await waitFor(() => expect(banner()).toBe(text));
    expect(field().value).toBe('回电');
    expect(button('记下').disabled).toBe(false);
    expect(loads()).toBe(1);
  });

  it('"保存" sends the edited text untrimmed with the device id, then shows what is stored', async () => {
    const { host } = mount();
    await screen.findByText('临沂 9.6 米 报价');
    fireEvent.click(within(noteOf('临沂 9.6 米 报价')).getByRole('button', { name: '修改' }));
    const edit = screen.getByRole<HTMLTextAreaElement>('textbox', { name: '修改备忘' });
    expect(edit.value).toBe('临沂 9.6 米 报价');
    fireEvent.change(edit, { target: { value: ' 临沂 9.6 米 报价 4800 \n' } });
    stored[1] = { id: 2, text: ' 临沂 9.6 米 报价 4800 \n' };
    fireEvent.click(button('保存'));
    await waitFor(() => expect(screen.queryByRole('textbox', { name: '修改备忘' })).toBeNull());
    expect(bodies(host, '/memos/update')).toEqual([{ id: 2, text: ' 临沂 9.6 米 报价 4800 \n', deviceId: 'dev-1' }]);
    expect(noteAt(1).querySelector('.memo-text')?.textContent).toBe(' 临沂 9.6 米 报价 4800 \n');
  });

  it('a failed "保存" keeps the memo in edit mode with what was typed', async () => {
    mount({ [UPDATE]: hostError('404:备忘不存在') });
    await screen.findByText('义乌 零担');
    fireEvent.click(within(noteOf('义乌 零担')).getByRole('button', { name: '修改' }));
    fireEvent.change(screen.getByRole('textbox', { name: '修改备忘' }), { target: { value: '义乌 零担 到付' } });
    fireEvent.click(button('保存'));
    await waitFor(() => expect(banner()).toBe('备忘不存在'));
    expect(screen.getByRole<HTMLTextAreaElement>('textbox', { name: '修改备忘' }).value).toBe('义乌 零担 到付');
  });

  it('drops unsaved edits when "修改" moves to another memo', async () => {
    const { host } = mount();
    await screen.findByText('义乌 零担');
    fireEvent.click(within(noteAt(0)).getByRole('button', { name: '修改' }));
    fireEvent.change(screen.getByRole('textbox', { name: '修改备忘' }), { target: { value: '从未保存' } });
    fireEvent.click(within(noteOf('义乌 零担')).getByRole('button', { name: '修改' }));

    expect(screen.getAllByRole('textbox', { name: '修改备忘' })).toHaveLength(1);
    expect(screen.queryByText('从未保存')).toBeNull();
    expect(noteAt(0).querySelector('.memo-text')?.textContent).toBe(stored[0]!.text);
    expect(within(noteAt(2)).getByRole<HTMLTextAreaElement>('textbox').value).toBe('义乌 零担');

    fireEvent.click(within(noteAt(0)).getByRole('button', { name: '修改' }));
    expect(within(noteAt(0)).getByRole<HTMLTextAreaElement>('textbox').value).toBe(stored[0]!.text);
    expect(bodies(host, '/memos/update')).toEqual([]);
  });

  it('deletes at once and reloads', async () => {
    const { host } = mount();
    await screen.findByText('义乌 零担');
    stored = stored.filter((m) => m.id !== 3);
    fireEvent.click(within(noteOf('义乌 零担')).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(screen.queryByText('义乌 零担')).toBeNull());
    expect(bodies(host, '/memos/delete')).toEqual([{ id: 3, deviceId: 'dev-1' }]);
  });

  it.each<[string, HostReply, string]>([
    ['the message', hostError('404:备忘不存在'), '备忘不存在'],
    ['its own text without one', hostError('500:'), '删除失败'],
  ])('a failed deletion shows %s and keeps the list', async (_name, reply, text) => {
    const { loads } = mount({ [DELETE]: reply });
    await screen.findByText('义乌 零担');
    fireEvent.click(within(noteOf('义乌 零担')).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(banner()).toBe(text));
    expect(document.querySelectorAll('.memo-note')).toHaveLength(3);
    expect(within(noteOf('义乌 零担')).getByRole<HTMLButtonElement>('button', { name: '删除' }).disabled).toBe(false);
    expect(loads()).toBe(1);
  });
});
