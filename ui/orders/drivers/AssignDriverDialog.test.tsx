import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { normalizeOrder } from '../model';
import { AssignDriverDialog } from './AssignDriverDialog';
import type { DriverSeed } from '../detail/types';

// No clock involved; the picked files are read by the real FileReader.

const ORDER = normalizeOrder({
  id: 7,
  status: 'order_following',
  origin: '苏州',
  dest: '成都',
  vehicleLength: '9.6米',
})!;
const ASSIGN = 'api_call POST /orders/7/assign-driver';
const SEARCH = 'api_call GET /drivers/search';
const REVEAL = 'api_call POST /calls/reveal';

const picture = (name: string) => new File([name], name, { type: 'image/png' });
/** Each upload answers a key made of its purpose and file name. */
const uploadOk: HostReply = (args) => ({ key: `${String(args.purpose)}/${String(args.fileName)}` });

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
});

afterEach(() => {
  removeFakeHost();
});

function open(replies: Record<string, HostReply>, seed: DriverSeed | null = null) {
  const host = installFakeHost(replies);
  const onAssigned = vi.fn();
  render(<AssignDriverDialog order={ORDER} seed={seed} onClose={vi.fn()} onAssigned={onAssigned} />);
  const dialog = screen.getByRole('dialog', { name: '配车' });
  const field = (label: string) => within(dialog).getByLabelText<HTMLInputElement>(label);
  const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
  const choose = (label: string, ...names: string[]) =>
    fireEvent.change(field(label), { target: { files: names.map(picture) } });
  const submit = () => within(dialog).getByRole('button', { name: /确认配车|提交中…/ });
  return { host, onAssigned, dialog, field, type, choose, submit };
}

const SEED: DriverSeed = { phone: '13800138000', name: '张三', plate: '苏E·3K721' };

function fillPricesAndLicences(d: ReturnType<typeof open>) {
  d.type('货主价', '2600');
  d.type('司机价', '2300');
  d.choose('行驶证', 'vl.png');
  d.choose('驾驶证', 'dl.png');
}

describe('assignment dialog', () => {
  it('uploads licences then extra kinds in order, and assigns with their keys', async () => {
    const d = open({ upload_image: uploadOk, [ASSIGN]: () => ({}) }, SEED);
    expect(d.field('司机电话').value).toBe('13800138000');
    fillPricesAndLicences(d);
    // Chosen out of table order; eight portraits keep the first six.
    d.choose('货源图片（最多 6 张）', 'c1.png');
    d.choose('司机人像（最多 6 张）', ...Array.from({ length: 8 }, (_, i) => `p${i}.png`));
    d.choose('身份证正面', 'f.png');
    expect(within(d.dialog).queryByLabelText('平台')).toBeNull();
    fireEvent.change(d.field('交易渠道'), { target: { value: 'online_third' } });
    fireEvent.change(d.field('平台'), { target: { value: 'other' } });
    d.type('其他平台名称', ' 快狗 ');
    d.type('平台订单号', 'KG-1');

    fireEvent.click(d.submit());
    expect(d.submit().textContent).toBe('提交中…');
    await waitFor(() => expect(d.onAssigned).toHaveBeenCalledTimes(1));

    const uploads = d.host.calls
      .filter((c) => c.cmd === 'upload_image')
      .map((c) => `${String(c.args.purpose)}:${String(c.args.fileName)}`);
    expect(uploads).toEqual([
      'vehicle_license:vl.png',
      'driver_license:dl.png',
      'id_card_front:f.png',
      ...[0, 1, 2, 3, 4, 5].map((i) => `portrait:p${i}.png`),
      'cargo:c1.png',
    ]);
    expect(d.host.apiCalls('/orders/7/assign-driver')[0]?.args.body).toEqual({
      phone: '13800138000',
      name: '张三',
      plate: '苏E·3K721',
      vehicleLicenseUrl: 'vehicle_license/vl.png',
      driverLicenseUrl: 'driver_license/dl.png',
      extraImages: {
        id_card_front: 'id_card_front/f.png',
        portrait: [0, 1, 2, 3, 4, 5].map((i) => `portrait/p${i}.png`),
        cargo: ['cargo/c1.png'],
      },
      source: 'manual',
      tradeChannel: 'online_third',
      onlinePlatform: 'other',
      onlinePlatformOther: '快狗',
      platformOrderNo: 'KG-1',
      shipperPrice: 2600,
      driverPrice: 2300,
    });
  });

  it.each<[string, HostReply, HostReply, string]>([
    [
      'a failed licence upload',
      (args) => {
        if (args.purpose === 'driver_license') throw '0:图片上传失败（403）';
        return uploadOk(args);
      },
      () => ({}),
      '图片上传失败（403）',
    ],
    ['an upload answer without a key', () => ({ fileName: 'x.png' }), () => ({}), '配车失败'],
    [
      'a refused assignment',
      uploadOk,
      () => {
        throw '409:这单已经配过司机';
      },
      '这单已经配过司机',
    ],
  ])('%s keeps the form filled and can be sent again', async (_name, upload, assign, text) => {
    const d = open({ upload_image: upload, [ASSIGN]: assign }, SEED);
    fillPricesAndLicences(d);
    fireEvent.click(d.submit());
    const banner = await within(d.dialog).findByText(text);
    expect(banner.className).toBe('banner bad');
    expect(d.onAssigned).not.toHaveBeenCalled();
    expect(d.field('司机姓名').value).toBe('张三');
    expect(d.field('司机价').value).toBe('2300');

    d.host.replies.upload_image = uploadOk;
    d.host.replies[ASSIGN] = () => ({});
    fireEvent.click(d.submit());
    await waitFor(() => expect(d.onAssigned).toHaveBeenCalledTimes(1));
    // The second try uploads afresh: a key is good for one assignment only.
    expect(d.host.apiCalls('/orders/7/assign-driver').at(-1)?.args.body).toMatchObject({
      vehicleLicenseUrl: 'vehicle_license/vl.png',
      driverLicenseUrl: 'driver_license/dl.png',
    });
  });

  it('reveals a masked result with a token under its name as given, and fills it in', async () => {
    const d = open({
      [SEARCH]: () => ({
        items: [
          { phone: '138****8000', name: '', plate: '苏E·1', dialToken: 'tk-1' },
          { phone: '139****0000', name: '无令牌', plate: '苏E·2' },
        ],
      }),
      [REVEAL]: () => ({ phone: '138-0013-8000' }),
    });
    d.type('搜司机姓名、电话、车牌', ' 苏E ');
    fireEvent.click(within(d.dialog).getByRole('button', { name: '查找' }));
    const rows = await within(d.dialog).findAllByRole('button', { name: /司机|无令牌/ });
    expect(d.host.apiCalls('/drivers/search')[0]?.args.query).toEqual({
      q: '苏E',
      origin: '苏州',
      dest: '成都',
      vehicleLength: '9.6米',
    });
    expect(rows.map((r) => r.textContent)).toEqual(['司机138****8000 苏E·1', '无令牌139****0000 苏E·2']);

    fireEvent.click(rows[0]!);
    await waitFor(() => expect(d.field('司机电话').value).toBe('13800138000'));
    expect(d.host.apiCalls('/calls/reveal')[0]?.args.body).toEqual({
      dialToken: 'tk-1',
      purpose: 'assign',
      party: 'driver',
      orderId: 7,
      displayName: '',
    });
    expect(d.field('车牌').value).toBe('苏E·1');

    // Without a token the masked phone is taken as it is, and refused as no number.
    fireEvent.click(rows[1]!);
    await waitFor(() => expect(d.field('司机电话').value).toBe('139****0000'));
    expect(d.host.apiCalls('/calls/reveal')).toHaveLength(1);
    fillPricesAndLicences(d);
    fireEvent.click(d.submit());
    expect(within(d.dialog).getByText('电话、姓名、货主价、司机价要填全').className).toBe('banner bad');
    expect(d.host.calls.some((c) => c.cmd === 'upload_image')).toBe(false);
  });

  it.each<[string, Record<string, HostReply>, string, string]>([
    [
      'search',
      {
        [SEARCH]: () => {
          throw '0:';
        },
      },
      '查找',
      '查找失败',
    ],
    [
      'pick',
      {
        [SEARCH]: () => ({ items: [{ phone: '138****8000', name: '赵六', dialToken: 'tk' }] }),
        [REVEAL]: () => {
          throw '0:';
        },
      },
      '赵六',
      '选用失败',
    ],
  ])('a failed %s shows its text', async (_name, replies, last, text) => {
    const d = open(replies);
    fireEvent.click(within(d.dialog).getByRole('button', { name: '查找' }));
    if (last !== '查找') fireEvent.click(await within(d.dialog).findByRole('button', { name: new RegExp(last) }));
    expect((await within(d.dialog).findByText(text)).className).toBe('banner bad');
  });
});
