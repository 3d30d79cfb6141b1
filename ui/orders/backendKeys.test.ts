import { describe, expect, it } from 'vitest';
import { INHERITED_NAMES } from '../frame/testHost';
import { actionButtons } from './detail/logic';
import { cardButtons, cardHint, orderTone, stageChips, visibleOrders } from './listing';
import { initialSource } from './manualDeal/model';
import { advanceLabel, normalizeOrder, stageIndex, type Order } from './model';
import { statusGuidance } from './pricing/pricing';

// Every lookup of this module keyed by a backend text (status, stage,
// source), fed the names a plain object inherits: each must answer what it
// answers for any unknown key, and none may throw.

const NOW = Date.UTC(2025, 3, 30, 23, 30, 0);

function order(raw: Record<string, unknown>): Order {
  const o = normalizeOrder({ id: 1, ...raw });
  if (!o) throw new Error('fixture is no order');
  return o;
}

const following = (stage: string) => order({ status: 'order_following', logisticsProgress: stage });
const withStatus = (status: string) => order({ status, statusLabel: '' });

const INQUIRY_GUIDANCE =
  '还在找车。信息没问清，不要让司机出发。问清超不超、几点装、禁不禁行、几装几卸。定金没定，不要把两边私人电话对发。';

const LOOKUPS: [name: string, read: (key: string) => unknown, unknownKey: unknown][] = [
  [
    'the card tone of a stage',
    (key) => orderTone(following(key)),
    { fg: '#2f5d50', soft: '#edf3ec', bar: '#2f5d50', bg: '#fff', badge: '跟单' },
  ],
  [
    // The badge reads the status itself: an empty label falls back to it.
    'the card colours of a status',
    (key) => {
      const tone = orderTone(withStatus(key));
      return [tone.fg, tone.soft, tone.bar, tone.bg];
    },
    ['#6f6b63', '#f0eeea', '#e5e2db', '#fff'],
  ],
  ['the card hint of a status', (key) => cardHint(withStatus(key), false), undefined],
  ['the card buttons of a status', (key) => cardButtons(withStatus(key), undefined), []],
  [
    'the detail buttons of a status',
    (key) => actionButtons(withStatus(key), { driverAssign: true, contactResult: true }),
    [],
  ],
  ['the progress step of a stage', (key) => stageIndex(following(key)), 0],
  ['the advance button of a stage', (key) => advanceLabel(following(key)), undefined],
  [
    'the stage chip counts',
    (key) => stageChips([following(key)], NOW).map((c) => c.label),
    ['全部 1', '待提交成交', '该回访', '找车', '已配车', '装货', '运输', '送达'],
  ],
  [
    'the stage filter',
    (key) =>
      visibleOrders([following(key)], { tab: 'following', searchActive: false, greenOn: false, stageFilter: 'lp_inquiry' }, NOW),
    [],
  ],
  ['the guidance of a stage', (key) => statusGuidance(following(key)), INQUIRY_GUIDANCE],
  ['the guidance of a status', (key) => statusGuidance(withStatus(key)), INQUIRY_GUIDANCE],
  ['the manual deal source', (key) => initialSource(key), 'other'],
];

describe('backend keys named like inherited members', () => {
  it.each(LOOKUPS.flatMap(([name, read, unknownKey]) => INHERITED_NAMES.map((key) => [name, key, read, unknownKey] as const)))(
    '%s: "%s" reads as an unknown key',
    (_name, key, read, unknownKey) => {
      expect(read(key)).toEqual(unknownKey);
    },
  );
});
