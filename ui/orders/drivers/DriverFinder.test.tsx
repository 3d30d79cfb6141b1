import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { DriverFinder } from './DriverFinder';

// No clock involved.

const MATCH = 'api_call GET /drivers/match';
const REVEAL = 'api_call POST /calls/reveal';

const MATCHES = {
  items: [
    {
      name: '',
      phone: '138****8000',
      dialToken: 'tk-1',
      vehicleLength: '9.6米',
      plate: '苏E·3K721',
      latestOrigin: '苏州',
      latestDest: '成都',
      matchReasons: ['常跑苏州→成都', '9.6米'],
    },
    { name: '<b>李四</b>', phone: '13900000000', plate: '' },
  ],
};

let clipboard: { writeText: ReturnType<typeof vi.fn> };

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
  clipboard = { writeText: vi.fn(async () => {}) };
  Object.defineProperty(navigator, 'clipboard', { get: () => clipboard, configurable: true });
});

afterEach(() => {
  removeFakeHost();
});

function openFinder(replies: Record<string, HostReply>) {
  const host = installFakeHost(replies);
  render(<DriverFinder onBack={vi.fn()} />);
  const find = () => fireEvent.click(screen.getByRole('button', { name: /^查找/ }));
  return { host, find };
}

const banner = (tone: 'ok' | 'bad') => document.querySelector(`.banner.${tone}`)?.textContent ?? null;

describe('driver finder', () => {
  it('asks with what was typed and chosen, shows the cards, and copies a revealed number', async () => {
    const { host, find } = openFinder({ [MATCH]: () => MATCHES, [REVEAL]: () => ({ phone: '138-0013-8000' }) });
    expect(screen.getByRole('heading', { name: '找司机' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('始发地'), { target: { value: ' 苏州 ' } });
    const types = within(screen.getByRole('group', { name: '车型' }));
    fireEvent.click(types.getByRole('button', { name: '高栏' }));
    fireEvent.click(types.getByRole('button', { name: '厢式' }));
    // Choosing the chosen chip again clears it.
    fireEvent.click(types.getByRole('button', { name: '厢式' }));
    expect(types.getByRole('button', { name: '高栏' }).getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(within(screen.getByRole('group', { name: '车长' })).getByRole('button', { name: '9.6米' }));

    find();
    expect(screen.getByRole('button', { name: '查找中…' })).toHaveProperty('disabled', true);
    await screen.findByText('常跑苏州→成都 · 9.6米');
    expect(host.apiCalls('/drivers/match')[0]?.args.query).toEqual({ origin: '苏州', vehicleLength: '9.6' });
    expect(screen.getByText('138****8000 · 9.6米 · 苏E·3K721')).toBeTruthy();
    expect(screen.getByText('苏州 → 成都')).toBeTruthy();
    // Backend text stays text; a driver without a token has no copy button.
    expect(screen.getByText('<b>李四</b>')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: '复制号码' })).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: '复制号码' }));
    await waitFor(() => expect(banner('ok')).toBe('已复制：13800138000'));
    expect(clipboard.writeText).toHaveBeenCalledWith('13800138000');
    expect(host.apiCalls('/calls/reveal')[0]?.args.body).toEqual({
      dialToken: 'tk-1',
      purpose: 'dial',
      party: 'driver',
      displayName: '司机',
    });
  });

  it.each<[string, HostReply, string]>([
    ['too few digits', () => ({ phone: '138****' }), '没有号码'],
    [
      'a refused reveal',
      () => {
        throw '403:这个号码不是给你的';
      },
      '这个号码不是给你的',
    ],
    [
      'a failed reveal',
      () => {
        throw '0:';
      },
      '取号失败',
    ],
  ])('copy with %s copies nothing and says why', async (_name, reveal, text) => {
    const { find } = openFinder({ [MATCH]: () => MATCHES, [REVEAL]: reveal });
    find();
    fireEvent.click(await screen.findByRole('button', { name: '复制号码' }));
    await waitFor(() => expect(banner('bad')).toBe(text));
    expect(clipboard.writeText).not.toHaveBeenCalled();
    expect(banner('ok')).toBeNull();
  });

  // The web view's own words ("The request is not allowed…") never reach the
  // banner. Its refusal is a DOMException, which in WebKit is an Error too.
  const refusal = Object.assign(new Error('The request is not allowed by the user agent'), { name: 'NotAllowedError' });
  it.each<[string, () => Promise<void>]>([
    ['refuses the write', () => Promise.reject(refusal)],
    ['is missing', () => Promise.reject(new TypeError("undefined is not an object (evaluating 'navigator.clipboard')"))],
  ])('a clipboard that %s shows 取号失败', async (_name, write) => {
    clipboard.writeText.mockImplementation(write);
    const { find } = openFinder({ [MATCH]: () => MATCHES, [REVEAL]: () => ({ phone: '138-0013-8000' }) });
    find();
    fireEvent.click(await screen.findByRole('button', { name: '复制号码' }));
    await waitFor(() => expect(banner('bad')).toBe('取号失败'));
    expect(banner('ok')).toBeNull();
  });

  it.each<[string, HostReply, string]>([
    ['an empty result', () => ({ items: [] }), '没有匹配的司机'],
    [
      'a failed search',
      () => {
        throw '0:';
      },
      '查找失败',
    ],
  ])('%s shows its bad banner', async (_name, reply, text) => {
    const { find } = openFinder({ [MATCH]: reply });
    find();
    await waitFor(() => expect(banner('bad')).toBe(text));
    expect(screen.queryByRole('button', { name: '复制号码' })).toBeNull();
  });
});
