// The name offered in the save dialog for an order's recommended drivers.

import { chinaTime } from '../../frame/helpers';

// Characters a file name may not hold on one platform or another.
const UNSAFE_IN_NAME = /[\\/:*?"<>|]/g;

/** "推荐司机_<order number or id>_<YYYYMMDDhhmmss in China time>.csv". */
export function exportFileName(order: { id: number; orderNo: string }, now: number): string {
  const label = (order.orderNo || String(order.id)).replace(UNSAFE_IN_NAME, '_');
  const stamp = chinaTime(now).replace(/\D/g, '');
  return `推荐司机_${label}_${stamp}.csv`;
}
