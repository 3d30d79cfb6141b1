import { describe, expect, it } from 'vitest';
import {
  dealProfit,
  emptyDraft,
  initialSource,
  manualDealBody,
  manualDealProblem,
  type ManualDealDraft,
} from './model';

const draft = (fields: Partial<ManualDealDraft> = {}): ManualDealDraft => ({
  ...emptyDraft('a'),
  shipperPhone: '13800138000',
  driverName: ' 张师傅 ',
  driverPhone: '13900001111',
  plate: ' 苏E·3K721 ',
  shipperPrice: '5000',
  driverPrice: '4600',
  receiptKey: 'receipt/ab12.png',
  ...fields,
});

describe('profit', () => {
  it.each<[string, string, string, number | undefined]>([
    ['shipper above driver', '5000', '4600', 400],
    ['equal prices', '4600', '4600', 0],
    ['driver above shipper', '4600', '5000', undefined],
    ['empty driver price counts 0', '800', '', 800],
    ['both empty', '', '', 0],
    ['decimals', ' 1200.5 ', '1000', 200.5],
    ['unreadable shipper price', '5千', '4600', undefined],
  ])('%s', (_name, shipperPrice, driverPrice, profit) => {
    expect(dealProfit({ shipperPrice, driverPrice })).toBe(profit);
  });
});

describe('before any call', () => {
  it.each<[string, Partial<ManualDealDraft>, string]>([
    ['ready', {}, ''],
    ['equal prices', { shipperPrice: '4600' }, '盈利须大于 0'],
    ['driver costs more, no screenshot either', { driverPrice: '6000', receiptKey: '' }, '盈利须大于 0'],
    ['no screenshot', { receiptKey: '' }, '请上传截图'],
  ])('%s', (_name, fields, problem) => {
    expect(manualDealProblem(draft(fields))).toBe(problem);
  });
});

describe('initial source', () => {
  it.each<[string | undefined, string]>([
    ['private', 'private'],
    ['e', 'e'],
    ['c', 'other'],
    ['', 'other'],
    [undefined, 'other'],
  ])('%s starts on %s', (named, source) => {
    expect(initialSource(named)).toBe(source);
  });
});

describe('request body', () => {
  const common = {
    shipperPhone: '13800138000',
    driverName: '张师傅',
    driverPhone: '13900001111',
    plate: '苏E·3K721',
    shipperPrice: 5000,
    driverPrice: 4600,
    dealSource: 'a',
    receiptUrl: 'receipt/ab12.png',
  };
  const platform = { platform: 'other', platformOther: ' 运满满 ', platformOrderNo: ' NO-1 ' };

  it.each<[string, Partial<ManualDealDraft>, Record<string, unknown>]>([
    [
      'offline drops filled platform fields',
      { ...platform, channel: 'offline' },
      { ...common, tradeChannel: 'offline' },
    ],
    [
      'online carries them trimmed',
      { ...platform, channel: 'online_third' },
      {
        ...common,
        tradeChannel: 'online_third',
        onlinePlatform: 'other',
        onlinePlatformOther: '运满满',
        platformOrderNo: 'NO-1',
      },
    ],
    ['empty driver price is sent as 0', { driverPrice: '' }, { ...common, driverPrice: 0, tradeChannel: 'offline' }],
  ])('%s', (_name, fields, body) => {
    expect(manualDealBody(draft(fields))).toEqual(body);
  });
});
