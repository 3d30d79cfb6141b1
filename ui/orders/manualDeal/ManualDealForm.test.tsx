import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { installFakeHost, removeFakeHost, type HostReply, hostError } from '../../frame/testHost';
import { ManualDealForm } from './ManualDealForm';

// Runs under both machine zones; the form reads no clock. Reading the picked
// file waits on timers, which the tests advance.

const SUBMIT = 'api_call POST /manual-deals';
const SCREENSHOT = new File(['png'], 'pay.png', { type: 'image/png' });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3, displayName: '李娜' } }));
});

afterEach(() => {
  vi.useRealTimers();
  removeFakeHost();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(100));


const has = (text: string) => screen.queryByText(text) !== null;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

function open(replies: Record<string, HostReply>, initialSource?: string) {
  const host = installFakeHost(replies);
  render(<ManualDealForm onBack={vi.fn()} initialSource={initialSource} />);
  return host;
}

function fillDeal() {
  type('货主手机号', '138 0013 8000');
  type('司机姓名', ' 张师傅 ');
  type('司机电话', '139-0000-1111');
  type('车牌号', '苏E·3K721');
  type('货主价格', '5000');
  type('司机价格', '4600');
}

async function pick(file: File = SCREENSHOT) {
  fireEvent.change(screen.getByLabelText('上传截图'), { target: { files: [file] } });
  await settle();
}

describe('manual deal form', () => {
  it('uploads the screenshot, submits the deal and keeps the form', async () => {
    const host = open(
      {
        upload_image: () => ({ key: 'receipt/ab12.png', fileName: 'ab12.png' }),
        [SUBMIT]: () => ({ message: '已提交，等经理审核' }),
      },
      'private',
    );
    expect(button('自己的私客').getAttribute('aria-pressed')).toBe('true');
    fillDeal();
    expect(field('货主手机号').value).toBe('13800138000');
    expect(screen.getByText('盈利 ¥400').className).toBe('deal-profit');

    await pick();
    expect(host.calls.find((c) => c.cmd === 'upload_image')?.args).toMatchObject({ purpose: 'receipt' });
    expect(has('已上传，可重选')).toBe(true);

    fireEvent.click(button('提交审核'));
    expect(button('提交中…').disabled).toBe(true);
    await settle();
    expect(host.apiCalls('/manual-deals')[0]?.args.body).toEqual({
      shipperPhone: '13800138000',
      driverName: '张师傅',
      driverPhone: '13900001111',
      plate: '苏E·3K721',
      shipperPrice: 5000,
      driverPrice: 4600,
      tradeChannel: 'offline',
      dealSource: 'private',
      receiptUrl: 'receipt/ab12.png',
    });
    expect(screen.getByText('已提交，等经理审核').className).toBe('banner ok');
    expect(field('司机姓名').value).toBe(' 张师傅 ');
    expect(field('货主价格').value).toBe('5000');
    expect(has('已上传，可重选')).toBe(true);
  });

  it('sends the platform fields only while the deal is online', async () => {
    const host = open({ upload_image: () => ({ key: 'k' }), [SUBMIT]: () => ({}) });
    fillDeal();
    expect(button('其他').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('线下'));
    expect(button('满帮').getAttribute('aria-pressed')).toBe('true');
    expect(screen.queryByLabelText('其他平台名称')).toBeNull();
    fireEvent.click(screen.getAllByRole('button', { name: '其他' })[1]!);
    type('其他平台名称', ' 运满满 ');
    type('平台单号', 'NO-1');
    await pick();

    fireEvent.click(button('提交审核'));
    await settle();
    expect(host.apiCalls('/manual-deals')[0]?.args.body).toMatchObject({
      tradeChannel: 'online_third',
      dealSource: 'other',
      onlinePlatform: 'other',
      onlinePlatformOther: '运满满',
      platformOrderNo: 'NO-1',
    });
    expect(has('已提交审核')).toBe(true);

    fireEvent.click(button('第三方线上'));
    expect(screen.queryByLabelText('平台单号')).toBeNull();
    fireEvent.click(button('提交审核'));
    await settle();
    const offline = host.apiCalls('/manual-deals')[1]?.args.body as Record<string, unknown>;
    expect(offline.tradeChannel).toBe('offline');
    expect(Object.keys(offline).filter((k) => /platform/i.test(k))).toEqual([]);
  });

  it.each<[string, string, string, boolean, string | undefined, string]>([
    ['equal prices', '4600', '4600', true, undefined, '盈利须大于 0'],
    ['driver above shipper, no screenshot', '4600', '5000', false, undefined, '盈利须大于 0'],
    ['no screenshot', '5000', '', false, '盈利 ¥5,000', '请上传截图'],
  ])('checks before any call: %s', async (_name, shipperPrice, driverPrice, upload, profit, error) => {
    const host = open({ upload_image: () => ({ key: 'k' }) });
    type('货主价格', shipperPrice);
    type('司机价格', driverPrice);
    if (upload) await pick();
    expect(screen.queryByText(/^盈利 /)?.textContent).toBe(profit);
    fireEvent.click(button('提交审核'));
    await settle();
    expect(screen.getByText(error).className).toBe('banner bad');
    expect(host.apiCalls()).toHaveLength(0);
  });

  it.each<[string, HostReply, string]>([
    ['the host message', hostError('413:图片太大'), '图片太大'],
    ['the fallback', hostError('0:'), '上传失败'],
    ['the fallback for an answer without key', () => ({}), '上传失败'],
  ])('a failed upload shows %s and stays unuploaded', async (_name, reply, text) => {
    open({ upload_image: reply });
    await pick();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(has('上传截图')).toBe(true);
    expect(button('提交审核').disabled).toBe(false);
  });

  it.each<[string, HostReply, string]>([
    ['its message', hostError('409:截图已使用'), '截图已使用'],
    ['the fallback', hostError('0:'), '提交失败'],
  ])('a refused submit shows %s', async (_name, reply, text) => {
    open({ upload_image: () => ({ key: 'k' }), [SUBMIT]: reply });
    fillDeal();
    await pick();
    fireEvent.click(button('提交审核'));
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
  });
});
