import { describe, expect, it } from 'vitest';
import { normalizeOrder, type Order } from '../model';
import {
  actionButtons,
  addressText,
  cargoText,
  copyLines,
  driverCardText,
  freightText,
  isVirtualNumber,
  limitRow,
  nextContactValue,
  phoneKey,
  phoneRowText,
  phoneSource,
  shipperText,
  type CopyLine,
} from './logic';

// The machine's zone must not matter: the UI tests run these rows under UTC
// and America/New_York alike.

function order(fields: Record<string, unknown> = {}): Order {
  return normalizeOrder({ id: 7, ...fields })!;
}

const FOLLOWING = { status: 'order_following' };
const ALL_DIALOGS = { driverAssign: true, contactResult: true };

describe('action bar', () => {
  it.each<[string, Record<string, unknown>, string[]]>([
    ['pending accept', { status: 'order_pending_accept' }, ['立即接单']],
    ['pending, expired', { status: 'order_pending_accept', deadlineExpired: true }, []],
    [
      'following at the inquiry without a driver',
      { ...FOLLOWING, logisticsProgress: 'lp_driver_matching', nextLogisticsAction: 'assign_driver' },
      ['手动录入司机', '置顶', '锁单', '关注', '联系结果', '纠错'],
    ],
    [
      'following at the inquiry with a driver already',
      { ...FOLLOWING, logisticsProgress: '', assignedDriver: { phone: '13800000000' } },
      ['置顶', '锁单', '关注', '联系结果', '纠错'],
    ],
    [
      'following with a driver, marks set',
      { ...FOLLOWING, logisticsProgress: 'lp_driver_assigned', pinned: 1, locked: '1', watched: 'true' },
      ['标记装货', '取消置顶', '解锁', '取消关注', '联系结果', '纠错'],
    ],
    [
      'following, driver still to assign at a later stage',
      { ...FOLLOWING, logisticsProgress: 'lp_driver_assigned', nextLogisticsAction: 'assign_driver' },
      ['置顶', '锁单', '关注', '联系结果', '纠错'],
    ],
    ['following, loading', { ...FOLLOWING, logisticsProgress: 'lp_loading' }, ['标记发车', '置顶', '锁单', '关注', '联系结果', '纠错']],
    [
      'following, in transit',
      { ...FOLLOWING, logisticsProgress: 'lp_in_transit' },
      ['标记送达', '置顶', '锁单', '关注', '联系结果', '纠错'],
    ],
    [
      'following, delivered and ready for a deal',
      { ...FOLLOWING, logisticsProgress: 'lp_delivered', canSubmitDeal: true },
      ['提交成交', '置顶', '锁单', '关注', '联系结果', '纠错'],
    ],
    [
      'following after a rejected deal',
      { ...FOLLOWING, logisticsProgress: 'lp_delivered', dealRejectReason: '凭证不清' },
      ['重新提交成交', '置顶', '锁单', '关注', '联系结果', '纠错'],
    ],
    ['deal pending review', { status: 'order_deal_pending_review' }, ['撤回成交']],
    ['correction pending review', { status: 'order_invalid_source_pending_review' }, ['撤回纠错']],
    ['completed', { status: 'order_completed' }, []],
    ['unknown status', { status: 'order_mystery' }, []],
  ])('%s', (_name, fields, labels) => {
    expect(actionButtons(order(fields), ALL_DIALOGS).map((b) => b.label)).toEqual(labels);
  });

  it('leaves out the buttons whose dialog is not plugged in', () => {
    const o = order({ ...FOLLOWING, logisticsProgress: 'lp_inquiry' });
    const labels = actionButtons(o, { driverAssign: false, contactResult: false }).map((b) => b.label);
    expect(labels).toEqual(['置顶', '锁单', '关注', '纠错']);
  });

  it('names each backend action by its success text', () => {
    const o = order({ ...FOLLOWING, logisticsProgress: 'lp_loading', locked: true });
    expect(actionButtons(o, ALL_DIALOGS).map((b) => [b.label, b.done ?? null])).toEqual([
      ['标记发车', '标记发车'],
      ['置顶', '已置顶'],
      ['解锁', '已解锁'],
      ['关注', '已关注'],
      ['联系结果', null],
      ['纠错', null],
    ]);
  });
});

describe('shipper number', () => {
  it.each<[string, Record<string, unknown>, string, string]>([
    ['visible and unmasked', { phoneVisible: true, contactPhone: '13800001111', contactDialToken: 't' }, 'visible', '13800001111'],
    ['visible flag but masked', { phoneVisible: true, contactPhone: '138****1111', contactDialToken: 't' }, 'reveal', '号码加载中'],
    ['masked without a token', { phoneVisible: true, contactPhone: '138****1111' }, 'none', '接单后显示'],
    ['nothing at all', {}, 'none', '接单后显示'],
  ])('%s', (_name, fields, kind, rowBeforeAnswer) => {
    const o = order(fields);
    const source = phoneSource(o);
    expect(source.kind).toBe(kind);
    expect(phoneRowText(o, source.kind === 'visible' ? source.phone : '')).toBe(rowBeforeAnswer);
  });

  it('reveals again for another order or changed number fields, not for a note or a name', () => {
    const base = { ...FOLLOWING, contactPhone: '138****1111', contactDialToken: 't1', staffNote: 'a' };
    const key = phoneKey(order(base));
    expect(phoneKey(order({ ...base, staffNote: 'b', contactName: '李', pinned: true }))).toBe(key);
    for (const change of [{ id: 8 }, { contactDialToken: 't2' }, { contactPhone: '13800001111' }, { phoneVisible: 1 }]) {
      expect(phoneKey(order({ ...base, ...change }))).not.toBe(key);
    }
  });

  it.each<[string, boolean]>([
    ['4001234567', true],
    ['8001234567', true],
    ['17012345678', true],
    ['16212345678', true],
    ['16512345678', true],
    ['16712345678', true],
    ['17112345678', true],
    ['13812345678', false],
    ['17212345678', false],
    ['138123456789', true],
    ['0531123456789', true],
    ['1701234567', false],
    ['1234567', false],
    ['400123', false],
    ['', false],
  ])('virtual number %j: %s', (digits, virtual) => {
    expect(isVirtualNumber(digits)).toBe(virtual);
  });
});

describe('main card texts', () => {
  it.each<[string, Record<string, unknown>, Record<string, string>]>([
    [
      'everything present',
      {
        enterpriseName: '寿光蔬菜公司',
        shipperName: '王',
        cargoName: '蔬菜',
        weightTons: '12.5',
        vehicleType: '高栏',
        vehicleLength: '9.6米',
        originAddress: '寿光市物流园',
        destAddress: '北京新发地',
        freightAmount: 6800,
        distanceKm: 450.6,
      },
      { shipper: '寿光蔬菜公司', cargo: '蔬菜 · 12.5 吨 · 高栏 · 9.6米', address: '寿光市物流园 → 北京新发地', freight: '¥6,800 · 450.6 公里' },
    ],
    [
      'only some present',
      { contactName: '李四', weightTons: 0, vehicleLength: '4.2米', destAddress: '上海', quotedAmount: '1200.5' },
      { shipper: '李四', cargo: '0 吨 · 4.2米', address: '上海', freight: '¥1,200.5' },
    ],
    ['nothing present', {}, { shipper: '—', cargo: '—', address: '—', freight: '—' }],
  ])('%s', (_name, fields, expected) => {
    const o = order(fields);
    expect({ shipper: shipperText(o), cargo: cargoText(o), address: addressText(o), freight: freightText(o) }).toEqual(
      expected,
    );
  });

  it.each<[string, Record<string, unknown>, ReturnType<typeof limitRow>]>([
    ['neither time nor label', {}, { countdown: undefined, fallback: '—', nextContact: '' }],
    ['label alone', { deadlineLabel: '配车时限' }, { countdown: undefined, fallback: '配车时限', nextContact: '' }],
    ['a bare date, no label', { deadlineAt: '2025-05-01' }, { countdown: undefined, fallback: '—', nextContact: '' }],
    [
      'deadline and next contact',
      { deadlineAt: '2025-05-01 08:00:00', deadlineLabel: '接单时限', nextContactAt: '2025-05-02T09:30:00' },
      {
        countdown: { deadlineAt: '2025-05-01 08:00:00', label: '接单时限' },
        fallback: '接单时限',
        nextContact: ' · 下次联系 2025-05-02 09:30',
      },
    ],
  ])('时限 with %s', (_name, fields, expected) => {
    expect(limitRow(order(fields))).toEqual(expected);
  });

  it('sends the next-contact input with a blank for the T', () => {
    expect(nextContactValue('2025-05-01T09:30')).toBe('2025-05-01 09:30');
  });

  it.each<[string, Record<string, unknown>, ReturnType<typeof driverCardText>]>([
    [
      'a platform driver',
      {
        phone: '13900002222',
        name: '张师傅',
        plate: '鲁A12345',
        tradeChannelLabel: '第三方线上',
        onlinePlatformLabel: '运满满',
        platformOrderNo: 'YM88',
        shipperPrice: 7000,
        driverPrice: '6200',
      },
      { title: '张师傅 · 鲁A12345', phone: '13900002222', channel: '第三方线上 · 运满满 · YM88', prices: '货主价 ¥7,000 · 司机价 ¥6,200' },
    ],
    [
      'a bare driver',
      { phone: '13900002222', tradeChannelLabel: '线下交易' },
      { title: '司机', phone: '13900002222', channel: '线下交易', prices: '货主价 — · 司机价 —' },
    ],
  ])('已配司机 card of %s', (_name, driver, expected) => {
    expect(driverCardText(order({ assignedDriver: driver }).assignedDriver!)).toEqual(expected);
  });
});

describe('copy lines', () => {
  const lines = (fields: Record<string, unknown>, phone = '') => {
    const { places, facts } = copyLines(order(fields), phone);
    const show = (l: CopyLine) => `${l.label}：${l.value}${l.bold ? ' (bold)' : ''}${l.copyable ? '' : ' (plain)'}`;
    return { places: places.map(show), facts: facts.map(show) };
  };

  it('lists places first, then facts, leaving missing values out', () => {
    expect(
      lines({
        origin: '临沂',
        dest: '上海',
        originAddress: '临沂',
        destAddress: '上海市嘉定区',
        cargoName: '板材',
        weightTons: 30,
        vehicleType: '高栏',
        distanceKm: 712.9,
        freightAmount: 5200.8,
        depositText: '  ',
        loadingTime: '明早8点',
        remark: '需要篷布',
      }),
    ).toEqual({
      places: ['收货地：上海', '发货地址：临沂', '收货地址：上海市嘉定区'],
      facts: ['货物：板材', '吨位：30吨', '车型：高栏', '里程：712公里', '运费：¥5200', '装货时间：明早8点 (bold)', '备注：需要篷布'],
    });
  });

  it('an order with nothing gives no lines', () => {
    expect(lines({})).toEqual({ places: [], facts: [] });
  });

  it.each<[string, string, boolean]>([
    ['a remark holding the shown number', '13800001111', false],
    ['a number too short to count', '138000', true],
    ['no number shown', '', true],
  ])('%s decides the copy button', (_name, phone, copyable) => {
    const { facts } = copyLines(order({ remark: '电话13800001111找王', cargoName: '钢材' }), phone);
    expect(facts.map((l) => [l.label, l.copyable])).toEqual([
      ['货物', true],
      ['备注', copyable],
    ]);
  });
});
