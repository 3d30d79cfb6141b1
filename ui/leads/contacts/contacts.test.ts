import { describe, expect, it } from 'vitest';
import {
  canConfirmHandover,
  contactsQuery,
  ownerLine,
  phoneChangeText,
  relatedOrderNo,
  relatedOrderRoute,
  rowIntakeLine,
  rowPhoneLine,
  saveSuccessText,
  scheduledAtFromField,
  staleBanner,
  staleBannerText,
  type SaveAnswer,
} from './contacts';
import {
  contactName,
  purposeLabel,
  purposesFor,
  readAppointments,
  readColleagues,
  readContact,
  readContactDetail,
  readContacts,
  readFollowUps,
  readPhoneChange,
  readRelatedOrders,
  type Contact,
  type ContactKind,
  type PhoneChange,
} from './model';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every row must hold in both. Backend times are UTC+8 wall-clock texts and
// are only cut here, never read in the machine's zone.

function contact(raw: Record<string, unknown> = {}): Contact {
  const c = readContact({ id: 1, ...raw });
  if (!c) throw new Error('fixture is no contact');
  return c;
}

describe('reading contacts', () => {
  it.each<[string, unknown, number | undefined]>([
    ['a numeric id', { id: 7 }, 7],
    ['an id as decimal text', { id: ' 12 ' }, 12],
    ['an id of 0', { id: 0 }, undefined],
    ['a negative id', { id: -3 }, undefined],
    ['an id of letters', { id: 'x1' }, undefined],
    ['no id', { name: '张三' }, undefined],
    ['an array', [{ id: 1 }], undefined],
    ['null', null, undefined],
    ['a text', '5', undefined],
  ])('%s', (_name, value, id) => {
    expect(readContact(value)?.id).toBe(id);
  });

  it('fills every field from its coercion and fallback', () => {
    expect(readContact({ id: 5 })).toEqual({
      id: 5,
      kind: '',
      name: '',
      phone: '',
      phoneMasked: '',
      plate: '',
      note: '',
      ownerEmployeeId: 0,
      ownerName: '',
      intakeLabel: '自己录入',
      lastFollowAt: '',
      followStale: false,
      phonePending: false,
      originName: '',
      watched: false,
      pinned: false,
    });
    expect(
      readContact({
        id: '9',
        kind: 'driver',
        name: 42,
        phone: '13800001234',
        ownerEmployeeId: '3',
        intakeLabel: '订单保存',
        followStale: '1',
        phonePending: 'true',
        watched: 1,
        pinned: 'yes',
      }),
    ).toMatchObject({
      id: 9,
      kind: 'driver',
      name: '',
      ownerEmployeeId: 3,
      intakeLabel: '订单保存',
      followStale: true,
      phonePending: true,
      watched: true,
      pinned: false,
    });
  });

  it('keeps an empty name empty for the form and shows it as 未命名', () => {
    expect(contact({ name: '' }).name).toBe('');
    expect(contactName(contact({ name: '' }))).toBe('未命名');
    expect(contactName(contact({ name: '李四' }))).toBe('李四');
  });

  it('reads a list, dropping what is no contact; anything but an array is none', () => {
    expect(readContacts([{ id: 1 }, 'x', null, { id: 0 }, [{ id: 2 }], { id: 3 }]).map((c) => c.id)).toEqual([1, 3]);
    expect(readContacts(undefined)).toEqual([]);
    expect(readContacts({ 0: { id: 1 } })).toEqual([]);
  });
});

describe('reading what a contact brings', () => {
  it.each<[string, string]>([
    ['talk', '预约沟通'],
    ['ship', '预约发货'],
    ['depart', '预约出车'],
    ['visit', 'visit'],
    ['', '预约'],
  ])('purpose %j reads %s', (purpose, label) => {
    expect(purposeLabel(purpose)).toBe(label);
  });

  it.each<[ContactKind, string[]]>([
    ['owner', ['talk', 'ship']],
    ['driver', ['talk', 'depart']],
  ])('the purposes of the %s list', (kind, purposes) => {
    expect(purposesFor(kind)).toEqual(purposes);
  });

  it('reads appointments, labelling them by purpose when the backend sends no label', () => {
    expect(
      readAppointments([
        { id: '4', purpose: 'ship', scheduledAt: '2026-05-02 09:30:00' },
        { id: 5, purpose: 'talk', purposeLabel: '电话回访', note: '带报价' },
        { purpose: '' },
        'x',
      ]),
    ).toEqual([
      { id: 4, purpose: 'ship', purposeLabel: '预约发货', scheduledAt: '2026-05-02 09:30:00', note: '' },
      { id: 5, purpose: 'talk', purposeLabel: '电话回访', scheduledAt: '', note: '带报价' },
      { id: 0, purpose: '', purposeLabel: '预约', scheduledAt: '', note: '' },
    ]);
  });

  it('reads follow-ups in the order sent, a non-numeric id as 0', () => {
    expect(readFollowUps([{ id: 'a', content: '已报价', createdAt: '2026-05-01 10:00:00' }, { id: 2 }])).toEqual([
      { id: 0, content: '已报价', createdAt: '2026-05-01 10:00:00' },
      { id: 2, content: '', createdAt: '' },
    ]);
    expect(readFollowUps(null)).toEqual([]);
  });

  it.each<[string, unknown, PhoneChange | undefined]>([
    [
      'pending',
      { status: 'pending', oldPhone: '13800001111', newPhone: '13900002222' },
      { status: 'pending', oldPhone: '13800001111', newPhone: '13900002222', reviewNote: '' },
    ],
    [
      'rejected with a note',
      { status: 'rejected', oldPhone: '1', newPhone: '2', reviewNote: '号码不符' },
      { status: 'rejected', oldPhone: '1', newPhone: '2', reviewNote: '号码不符' },
    ],
    ['approved', { status: 'approved', oldPhone: '1', newPhone: '2' }, undefined],
    ['no status', { oldPhone: '1' }, undefined],
    ['no object', 'pending', undefined],
  ])('a number change %s', (_name, value, change) => {
    expect(readPhoneChange(value)).toEqual(change);
  });

  it('reads related orders with an id above 0, naming and routing the bare ones', () => {
    const orders = readRelatedOrders([{ id: 0, orderNo: 'F0' }, { id: 8 }, { id: 9, orderNo: 'F9', origin: '济南' }]);
    expect(orders.map((o) => [relatedOrderNo(o), relatedOrderRoute(o)])).toEqual([
      ['订单#8', '— → —'],
      ['F9', '济南 → —'],
    ]);
  });

  it('reads colleagues with an id above 0; a nameless one is 同事 # and the id', () => {
    expect(readColleagues([{ id: 4, name: '李四' }, { id: '5', name: '' }, { name: '无号' }, { id: -1 }])).toEqual([
      { id: 4, name: '李四' },
      { id: 5, name: '同事 #5' },
    ]);
  });

  it('reads a detail answer; missing parts read as none', () => {
    expect(readContactDetail(undefined)).toEqual({
      contact: undefined,
      phoneChange: undefined,
      followUps: [],
      appointments: [],
    });
    const detail = readContactDetail({
      item: { id: 3, name: '张三' },
      phoneChange: { status: 'pending', newPhone: '139' },
      followUps: [{ id: 1, content: 'a' }],
      appointments: [{ id: 2, purpose: 'talk' }],
    });
    expect([detail.contact?.name, detail.phoneChange?.newPhone, detail.followUps.length, detail.appointments.length]).toEqual(
      ['张三', '139', 1, 1],
    );
  });
});

describe('the list', () => {
  it.each<[string, boolean, boolean, string]>([
    ['a manager on 团队', true, true, 'team'],
    ['a manager on 我的', false, true, 'mine'],
    ['staff, whatever the toggle', true, false, 'mine'],
  ])('%s asks for scope %s', (_name, team, isManager, scope) => {
    expect(contactsQuery('owner', ' 张 ', team, isManager)).toEqual({ kind: 'owner', q: ' 张 ', scope });
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['masked number first, plate after', { phone: '13800001234', phoneMasked: '138****1234', plate: '苏E·7K392' }, '138****1234 · 苏E·7K392', '自己录入'],
    ['the full number without a mask', { phone: '13800001234' }, '13800001234', '自己录入'],
    ['only a plate', { plate: '鲁A12345' }, '· 鲁A12345', '自己录入'],
    [
      'the last follow-up cut to the minute',
      { intakeLabel: '订单保存', lastFollowAt: '2026-05-01T08:30:15.123Z' },
      '',
      '订单保存 · 2026-05-01 08:30',
    ],
  ])('row lines: %s', (_name, raw, phoneLine, intakeLine) => {
    expect(rowPhoneLine(contact(raw))).toBe(phoneLine);
    expect(rowIntakeLine(contact(raw))).toBe(intakeLine);
  });

  const names = (n: number) => Array.from({ length: n }, (_, i) => `货主${i + 1}`);

  it.each<[string, string[], string]>([
    ['one name, without a count', ['张三'], '张三 已经 3 天没有跟进，请尽快写跟进。'],
    ['one empty name', [''], '未命名 已经 3 天没有跟进，请尽快写跟进。'],
    ['two, one empty', ['张三', ''], '有 2 位货主已经 3 天没有跟进：张三、未命名。请尽快写跟进。'],
    ['eight, all named', names(8), `有 8 位货主已经 3 天没有跟进：${names(8).join('、')}。请尽快写跟进。`],
    ['nine, the first eight named', names(9), `有 9 位货主已经 3 天没有跟进：${names(8).join('、')} 等。请尽快写跟进。`],
  ])('stale banner: %s', (_name, list, text) => {
    expect(staleBannerText(list)).toBe(text);
  });

  it('shows the stale banner over shippers only, naming the stale ones in list order', () => {
    const list = [
      contact({ id: 1, name: '甲', followStale: true }),
      contact({ id: 2, name: '乙' }),
      contact({ id: 3, name: '', followStale: 1 }),
    ];
    expect(staleBanner('owner', list)).toBe('有 2 位货主已经 3 天没有跟进：甲、未命名。请尽快写跟进。');
    expect(staleBanner('driver', list)).toBeUndefined();
    expect(staleBanner('owner', [contact({ followStale: false })])).toBeUndefined();
  });
});

describe('the detail', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['owner and pending change', { ownerName: '王经理', phonePending: true }, '王经理 · 改号待审'],
    ['owner only', { ownerName: '王经理' }, '王经理'],
    ['pending change only', { phonePending: true }, '改号待审'],
    ['neither', {}, ''],
  ])('owner line: %s', (_name, raw, line) => {
    expect(ownerLine(contact(raw))).toBe(line);
  });

  it.each<[string, PhoneChange, string]>([
    ['pending', { status: 'pending', oldPhone: '138', newPhone: '139', reviewNote: '' }, '新号码待审核：138 → 139'],
    [
      'rejected with a note',
      { status: 'rejected', oldPhone: '138', newPhone: '139', reviewNote: '空号' },
      '电话修改被驳回：138 → 139 · 空号',
    ],
  ])('number change banner: %s', (_name, change, text) => {
    expect(phoneChangeText(change)).toBe(text);
  });

  it.each<[string, SaveAnswer, string]>([
    ['the backend message first', { message: '已提交', phonePending: true }, '已提交'],
    ['a number change under review', { message: '', phonePending: true }, '修改电话要后台审核。通过之前，列表仍用现在的号码。'],
    ['a flag that is only truthy text', { message: '', phonePending: 'true' }, '已保存'],
    ['a flag of 1', { message: '', phonePending: 1 }, '已保存'],
    ['nothing said', { message: '', phonePending: undefined }, '已保存'],
  ])('save text: %s', (_name, answer, text) => {
    expect(saveSuccessText(answer)).toBe(text);
  });

  it.each<[string, string]>([
    ['2026-05-02T09:30', '2026-05-02 09:30'],
    ['2026-05-02T09:30:45', '2026-05-02 09:30'],
    ['2026-05-02 09:30', '2026-05-02 09:30'],
  ])('the appointment field %s is sent as %s', (field, sent) => {
    expect(scheduledAtFromField(field)).toBe(sent);
  });

  it.each<[string, number | undefined, number | undefined, boolean, boolean]>([
    ['nothing picked', undefined, undefined, false, false],
    ['only the giver', 3, undefined, false, false],
    ['only the taker', undefined, 4, false, false],
    ['the same colleague twice', 3, 3, false, false],
    ['two colleagues', 3, 4, false, true],
    ['two colleagues while sending', 3, 4, true, false],
  ])('handover confirm with %s', (_name, from, to, sending, enabled) => {
    expect(canConfirmHandover(from, to, sending)).toBe(enabled);
  });
});
