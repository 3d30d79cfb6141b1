// The manual deal form ("录业绩") as pure rules: its choices, the profit
// shown as prices are typed, the checks made before any call, and the body
// of POST /manual-deals. The backend checks the rest and decides the deal
// through the submitter's manager.

import { asOptionalNumber } from '../../frame/helpers';

export interface Choice {
  key: string;
  label: string;
}

/** Where the deal came from, in the order of the "来源" chips. */
export const DEAL_SOURCES: readonly Choice[] = [
  { key: 'live', label: '实时线索' },
  { key: 'a', label: 'A线索' },
  { key: 'b', label: 'B线索' },
  { key: 'e', label: '大客户' },
  { key: 'private', label: '自己的私客' },
  { key: 'other', label: '其他' },
];

/** The online freight platforms a deal may have gone through. */
export const ONLINE_PLATFORMS: readonly Choice[] = [
  { key: 'manbang', label: '满帮' },
  { key: 'huolala', label: '货拉拉' },
  { key: 'yidabao', label: '易达宝' },
  { key: 'other', label: '其他' },
];

export type TradeChannel = 'offline' | 'online_third';

export interface ManualDealDraft {
  source: string;
  shipperPhone: string;
  driverName: string;
  driverPhone: string;
  plate: string;
  shipperPrice: string;
  driverPrice: string;
  channel: TradeChannel;
  platform: string;
  platformOther: string;
  platformOrderNo: string;
  /** The uploaded screenshot's storage key; empty until one is uploaded. */
  receiptKey: string;
}

/** The source the form opens with: the one the opener names when it is known, else "other". */
export function initialSource(named?: string): string {
  return DEAL_SOURCES.some((s) => s.key === named) ? (named as string) : 'other';
}

export function emptyDraft(source?: string): ManualDealDraft {
  return {
    source: initialSource(source),
    shipperPhone: '',
    driverName: '',
    driverPhone: '',
    plate: '',
    shipperPrice: '',
    driverPrice: '',
    channel: 'offline',
    platform: 'manbang',
    platformOther: '',
    platformOrderNo: '',
    receiptKey: '',
  };
}

/** A price field as a number: empty reads 0, unreadable text reads as no number. */
export function priceValue(text: string): number | undefined {
  return text.trim() === '' ? 0 : asOptionalNumber(text);
}

/** Shipper price less driver price; none when either is unreadable or the driver costs more. */
export function dealProfit(form: Pick<ManualDealDraft, 'shipperPrice' | 'driverPrice'>): number | undefined {
  const shipper = priceValue(form.shipperPrice);
  const driver = priceValue(form.driverPrice);
  if (shipper === undefined || driver === undefined || shipper < driver) return undefined;
  return shipper - driver;
}

export function switchChannel(channel: TradeChannel): TradeChannel {
  return channel === 'offline' ? 'online_third' : 'offline';
}

/** Why the form cannot go yet, checked before any call; empty when it can. */
export function manualDealProblem(form: ManualDealDraft): string {
  const profit = dealProfit(form);
  if (profit === undefined || !(profit > 0)) return '盈利须大于 0';
  if (!form.receiptKey) return '请上传截图';
  return '';
}

/** The body of POST /manual-deals; platform fields only for a deal made on a third-party platform. */
export function manualDealBody(form: ManualDealDraft): Record<string, unknown> {
  const body: Record<string, unknown> = {
    shipperPhone: form.shipperPhone,
    driverName: form.driverName.trim(),
    driverPhone: form.driverPhone,
    plate: form.plate.trim(),
    shipperPrice: priceValue(form.shipperPrice),
    driverPrice: priceValue(form.driverPrice),
    tradeChannel: form.channel,
    dealSource: form.source,
    receiptUrl: form.receiptKey,
  };
  if (form.channel === 'online_third') {
    body.onlinePlatform = form.platform;
    body.onlinePlatformOther = form.platformOther.trim();
    body.platformOrderNo = form.platformOrderNo.trim();
  }
  return body;
}
