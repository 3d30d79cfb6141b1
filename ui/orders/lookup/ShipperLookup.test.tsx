import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost, type HostReply, hostError } from '../../frame/testHost';
import { ShipperLookup } from './ShipperLookup';

// Runs under both machine zones; the screen reads no clock.

const CURRENT = 'api_call GET /shipper-lookups/current';
const SUBMIT = 'api_call POST /shipper-lookups';
const SAVE = 'api_call POST /shipper-lookups/save';

const APPROVED = {
  status: 'approved',
  id: 31,
  message: '',
  shipper: {
    name: '<b>王老板</b>',
    deals: [
      { origin: '苏州', dest: '成都', driverName: '张师傅', driverPhone: '13900001111', plate: '苏E·3K721' },
      { goods: '蔬菜' },
    ],
  },
};

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3, displayName: '李娜' } }));
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));


const has = (text: string) => screen.queryByText(text) !== null;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function open(replies: Record<string, HostReply>) {
  const host = installFakeHost(replies);
  render(<ShipperLookup onBack={vi.fn()} />);
  await settle();
  return host;
}

describe('shipper lookup', () => {
  it('submits the digits, reloads the state and then shows the pending banner', async () => {
    let status = 'none';
    const host = await open({
      [CURRENT]: () => ({ status }),
      [SUBMIT]: () => {
        status = 'pending';
        return {};
      },
    });
    const phone = screen.getByLabelText('货主手机号') as HTMLInputElement;
    fireEvent.change(phone, { target: { value: '138 0013' } });
    expect(phone.value).toBe('1380013');
    fireEvent.change(phone, { target: { value: '138' } });
    expect(button('提交查询').disabled).toBe(true);
    fireEvent.change(phone, { target: { value: '138-0013-8000-99' } });
    expect(phone.value).toBe('13800138000');
    fireEvent.click(button('提交查询'));
    expect(button('提交中…').disabled).toBe(true);
    await settle();
    expect(host.apiCalls('/shipper-lookups')[0]?.args.body).toEqual({ phone: '13800138000' });
    expect(host.apiCalls('/shipper-lookups/current')).toHaveLength(2);
    expect(has('已提交审核')).toBe(true);
    expect(screen.queryByLabelText('货主手机号')).toBeNull();
  });

  it.each<[string, HostReply, string]>([
    ['the backend refusal', hostError('409:已有待审核的查询'), '已有待审核的查询'],
    ['the fallback', hostError('0:'), '提交失败'],
  ])('a failed submit shows %s and keeps the input', async (_name, reply, text) => {
    await open({ [CURRENT]: () => ({ status: 'none' }), [SUBMIT]: reply });
    fireEvent.change(screen.getByLabelText('货主手机号'), { target: { value: '13800138000' } });
    fireEvent.click(button('提交查询'));
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(button('提交查询').disabled).toBe(false);
  });

  it.each<[string, HostReply, string[], string[]]>([
    ['a failing first load offers the input', hostError('500:坏了'), ['提交查询'], ['坏了']],
    [
      'rejected',
      () => ({ status: 'rejected', id: 2, message: '虚拟号' }),
      ['未通过', '虚拟号', '提交查询'],
      [],
    ],
    ['approved without a shipper', () => ({ status: 'approved', id: 2 }), ['未查询到'], ['存入通讯录']],
  ])('%s', async (_name, current, shown, hidden) => {
    await open({ [CURRENT]: current });
    for (const text of shown) expect(has(text)).toBe(true);
    for (const text of hidden) expect(has(text)).toBe(false);
  });

  it('shows the shipper and the past deals as text', async () => {
    await open({ [CURRENT]: () => APPROVED });
    expect(has('<b>王老板</b>')).toBe(true);
    expect(document.querySelector('b')).toBeNull();
    const rows = Array.from(document.querySelectorAll('.lookup-deal')).map((r) => r.textContent);
    expect(rows).toEqual(['苏州 → 成都张师傅 13900001111 苏E·3K721', '蔬菜']);
    expect(has('未查询到')).toBe(false);
  });

  it('an approved lookup with id 0 cannot be saved', async () => {
    await open({ [CURRENT]: () => ({ ...APPROVED, id: 0 }) });
    expect(button('存入通讯录').disabled).toBe(true);
  });

  it.each<[string, HostReply, string, string | null]>([
    ['the answer message', () => ({ message: '已存王老板' }), '已存王老板', null],
    ['the default message', () => ({}), '已存入通讯录', null],
    ['the failure fallback', hostError('0:'), '保存失败', 'banner bad'],
  ])('saving shows %s', async (_name, reply, text, banner) => {
    const host = await open({ [CURRENT]: () => ({ ...APPROVED, message: '旧说明' }), [SAVE]: reply });
    fireEvent.click(button('存入通讯录'));
    expect(button('存入通讯录').disabled).toBe(true);
    await settle();
    expect(host.apiCalls('/shipper-lookups/save')[0]?.args.body).toEqual({ id: 31 });
    const shown = screen.getByText(text);
    if (banner) {
      expect(shown.className).toBe(banner);
      expect(has('旧说明')).toBe(true);
    } else {
      expect(shown.className).toBe('meta');
      expect(has('旧说明')).toBe(false);
    }
  });
});
