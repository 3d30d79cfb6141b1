// The transport confirmation the employee sends the driver, who answers
// 「同意」 or 「确认」. It is built from the order's own fields and never holds
// the shipper's phone.

import type { Order } from '../model';
import { plainNumber, shortMoney } from './pricing';

/**
 * The fixed part of the text: its heading, the labels of the order's lines in
 * order, and the three terms. The handbook's copy with blanks is built from
 * these same pieces, so the two never drift apart.
 */
export const CONFIRMATION_TITLE = '运输信息确认';
export const CONFIRMATION_LABELS = [
  '装货地址',
  '卸货地址',
  '装货时间',
  '车型',
  '车长',
  '货物',
  '重量',
  '运费',
  '车牌号',
  '驾驶员电话',
] as const;
export const CONFIRMATION_TERMS: readonly string[] = [
  '1. 我这边是物流信息提供方，只帮双方找货、找车。你们谈妥之后，我的工作就结束，我不参与实际运输。运输过程、路上的纠纷、运费怎么付，都由实际托运人和实际承运人负责。对这段话有异议可以拒绝接单。有纠纷也不要向我主张。',
  '2. 请你向收货方、发货方要真实身份（营业执照或身份证）和真实电话，并保存微信聊天和通话记录，以后有纠纷用得上。需要时我配合把当时的信息再提供出来。',
  '3. 以上看完如果同意，请微信或短信回复「同意」或「确认」。',
];

/** "20吨", "12.3吨"; nothing without a weight. */
export function weightText(weight: number | undefined): string {
  return weight === undefined ? '' : `${plainNumber(weight)}吨`;
}

/** A driver's value as the text may carry it: a masked one ("*") is left out. */
function unmasked(value: string): string {
  const trimmed = value.trim();
  return trimmed.includes('*') ? '' : trimmed;
}

export function confirmationText(order: Order): string {
  const driver = order.assignedDriver;
  const price = driver?.shipperPrice ?? order.shipperPrice;
  const values: Record<(typeof CONFIRMATION_LABELS)[number], string> = {
    装货地址: order.originAddress || order.origin,
    卸货地址: order.destAddress || order.dest,
    装货时间: order.loadingTime,
    车型: order.vehicleType,
    车长: order.vehicleLength,
    货物: order.cargoName,
    重量: weightText(order.weightTons),
    运费: price !== undefined && price > 0 ? shortMoney(price) : '',
    车牌号: unmasked(driver?.plate ?? ''),
    驾驶员电话: unmasked(driver?.phone || order.driverPhone),
  };
  return [
    CONFIRMATION_TITLE,
    ...CONFIRMATION_LABELS.map((label) => `${label}：${values[label]}`),
    '',
    ...CONFIRMATION_TERMS,
  ].join('\n');
}
