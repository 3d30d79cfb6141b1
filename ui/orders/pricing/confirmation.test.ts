import { describe, expect, it } from 'vitest';
import { normalizeOrder, type Order } from '../model';
import { CONFIRMATION_TERMS, confirmationText } from './confirmation';

// A pure function of the order: no clock, no zone.

const FULL = {
  id: 5,
  status: 'order_following',
  contactName: '周经理',
  contactPhone: '13912345678',
  phoneVisible: true,
  origin: '临沂',
  dest: '义乌',
  originAddress: '山东临沂兰山区物流园 3 号门',
  destAddress: '浙江义乌国际商贸城',
  loadingTime: '2026-05-03 08:00',
  vehicleType: '高栏',
  vehicleLength: '9.6米',
  cargoName: '纸箱',
  weightTons: 20,
  shipperPrice: 1400,
  assignedDriver: { phone: '13700001111', name: '刘师傅', plate: ' 鲁Q12345 ', shipperPrice: 1500 },
};

function order(fields: Record<string, unknown> = {}): Order {
  return normalizeOrder({ ...FULL, ...fields })!;
}

const lines = (o: Order) => confirmationText(o).split('\n');

describe('confirmation text', () => {
  it('lists the transport facts, then the three terms, without the shipper phone', () => {
    const text = confirmationText(order());
    const all = text.split('\n');
    expect(all.slice(0, 12)).toEqual([
      '运输信息确认',
      '装货地址：山东临沂兰山区物流园 3 号门',
      '卸货地址：浙江义乌国际商贸城',
      '装货时间：2026-05-03 08:00',
      '车型：高栏',
      '车长：9.6米',
      '货物：纸箱',
      '重量：20吨',
      '运费：¥1500',
      '车牌号：鲁Q12345',
      '驾驶员电话：13700001111',
      '',
    ]);
    expect(all.slice(12).map((l) => l.slice(0, 2))).toEqual(['1.', '2.', '3.']);
    expect(all[14]).toBe('3. 以上看完如果同意，请微信或短信回复「同意」或「确认」。');
    expect(text).not.toContain('13912345678');
  });

  // The handbook's blank copy takes its terms from here: they are pinned word for word once.
  it('ends with the three terms, word for word', () => {
    expect(CONFIRMATION_TERMS).toEqual([
      '1. 我这边是物流信息提供方，只帮双方找货、找车。你们谈妥之后，我的工作就结束，我不参与实际运输。运输过程、路上的纠纷、运费怎么付，都由实际托运人和实际承运人负责。对这段话有异议可以拒绝接单。有纠纷也不要向我主张。',
      '2. 请你向收货方、发货方要真实身份（营业执照或身份证）和真实电话，并保存微信聊天和通话记录，以后有纠纷用得上。需要时我配合把当时的信息再提供出来。',
      '3. 以上看完如果同意，请微信或短信回复「同意」或「确认」。',
    ]);
    expect(lines(order()).slice(12)).toEqual(CONFIRMATION_TERMS);
  });

  it.each<[string, Record<string, unknown>, number, string]>([
    ['the place when there is no address', { originAddress: '' }, 1, '装货地址：临沂'],
    ['one decimal weight', { weightTons: 12.25 }, 7, '重量：12.3吨'],
    ['no weight', { weightTons: null }, 7, '重量：'],
    ['the order price without a driver price', { assignedDriver: { phone: '13700001111' } }, 8, '运费：¥1400'],
    ['a zero price is left out', { shipperPrice: 0, assignedDriver: null }, 8, '运费：'],
    ['a price with decimals', { shipperPrice: 1234.56, assignedDriver: null }, 8, '运费：¥1234.6'],
    ['a masked plate', { assignedDriver: { phone: '13700001111', plate: '鲁Q1**45' } }, 9, '车牌号：'],
    ['a masked driver phone', { assignedDriver: { phone: '137****1111' } }, 10, '驾驶员电话：'],
    ['the order driver phone, trimmed', { assignedDriver: null, driverPhone: ' 13600002222 ' }, 10, '驾驶员电话：13600002222'],
    ['no driver at all', { assignedDriver: null }, 9, '车牌号：'],
  ])('%s', (_name, fields, index, line) => {
    expect(lines(order(fields))[index]).toBe(line);
  });
});
