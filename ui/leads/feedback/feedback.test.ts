import { describe, expect, it } from 'vitest';
import { readLeadFeedback } from '../model';
import {
  BOOKED_NEEDS_TIME,
  cardFeedbackNote,
  dealBars,
  dealCountText,
  draftError,
  draftFromFeedback,
  leadFeedbackBody,
  nextContact,
  orderDraft,
  orderFeedbackBody,
  readLeadCard,
  reminderPlan,
  successText,
  visibleNumber,
  type CardDeal,
  type FeedbackDraft,
  type NextContactKey,
} from './feedback';
import type { CalendarOutcome, ReminderOutcome } from '../reminders';

// npm test runs this file under two machine zones (UTC and America/New_York);
// every row below must hold in both. Times are fixed instants, never the clock.

const draft = (result: string, time = '', note = ''): FeedbackDraft => ({ result, time, note });

describe('what a feedback sends', () => {
  it.each<[string, FeedbackDraft, string, string]>([
    ['booked with a time', draft('booked', '2026-05-02T09:30', '周六装'), '2026-05-02 09:30', ''],
    ['booked with seconds', draft('booked', '2026-05-02T09:30:15'), '2026-05-02 09:30:15', ''],
    ['a fraction of a second is dropped', draft('booked', '2026-05-02T09:30:15.000'), '2026-05-02 09:30:15', ''],
    ['booked without a time is refused', draft('booked'), '', BOOKED_NEEDS_TIME],
    ['booked with a blank time is refused', draft('booked', '  '), '', BOOKED_NEEDS_TIME],
    ['idle without a time goes out empty', draft('idle'), '', ''],
    ['has_cargo with a time', draft('has_cargo', '2026-05-02T10:00'), '2026-05-02 10:00', ''],
    ['no_answer without a time', draft('no_answer'), '', ''],
    ['invalid drops a time typed before the switch', draft('invalid', '2026-05-02T10:00'), '', ''],
    ['from_info_dept drops it too', draft('from_info_dept', '2026-05-02T10:00'), '', ''],
  ])('%s', (_name, d, nextContactOn, error) => {
    expect(draftError(d)).toBe(error);
    expect(leadFeedbackBody(d)).toEqual({ result: d.result, nextContactOn, note: d.note });
  });

  it.each<[string, string, { result: string; blacklistReason: string }]>([
    ['信息部 goes to the order side as an invalid lead', 'from_info_dept', { result: 'invalid', blacklistReason: 'from_info_dept' }],
    ['空号 stays invalid without a reason', 'invalid', { result: 'invalid', blacklistReason: '' }],
    ['other results as they are', 'idle', { result: 'idle', blacklistReason: '' }],
  ])('order feedback: %s', (_name, result, sent) => {
    expect(orderFeedbackBody(draft(result, '2026-05-02T10:00', 'x'))).toEqual({
      ...sent,
      nextContactOn: result === 'idle' ? '2026-05-02 10:00' : '',
      note: 'x',
    });
  });
});

describe('where a form starts', () => {
  const NOW = Date.UTC(2026, 4, 1, 2, 0, 0); // 2026-05-01 10:00:00 in UTC+8
  it.each<[string, unknown, FeedbackDraft, FeedbackDraft]>([
    ['no feedback', undefined, draft('booked'), draft('booked')],
    // Sent again, a time gone by would book nothing: the employee picks a new one.
    [
      'a stored time already past leaves the field empty',
      { result: 'booked', nextContactOn: '2026-05-01 10:00:00', note: '月底' },
      draft('booked', '', '月底'),
      draft('booked', '', '月底'),
    ],
    [
      'a stored time that does not read leaves it empty too',
      { result: 'idle', nextContactOn: '下周', note: '' },
      draft('idle'),
      draft('idle'),
    ],
    [
      'a stored time becomes the field value',
      { result: 'idle', nextContactOn: '2026-05-02 09:30:00.000', note: '月底' },
      draft('idle', '2026-05-02T09:30:00', '月底'),
      draft('idle', '2026-05-02T09:30:00', '月底'),
    ],
    [
      'an invalid lead from 信息部 reopens the order panel on 信息部',
      { result: 'invalid', blacklistReason: 'from_info_dept' },
      draft('invalid'),
      draft('from_info_dept'),
    ],
    ['an invalid lead for another reason stays invalid', { result: 'invalid', blacklistReason: 'x' }, draft('invalid'), draft('invalid')],
  ])('%s', (_name, stored, a1, order) => {
    const feedback = readLeadFeedback(stored);
    expect(draftFromFeedback(feedback, NOW)).toEqual(a1);
    expect(orderDraft(feedback, NOW)).toEqual(order);
  });
});

describe('reminders and success texts', () => {
  it.each<[string, FeedbackDraft, ReturnType<typeof reminderPlan>]>([
    ['no time, no reminder', draft('idle', '', '备注'), undefined],
    ['a hidden time, no reminder', draft('invalid', '2026-05-02T10:00'), undefined],
    [
      'booked: its label, the name, the trimmed note as body',
      draft('booked', '2026-05-02T10:00', ' 周六 '),
      { label: '约定发货', title: '约定发货 · 张三', when: '2026-05-02 10:00', note: ' 周六 ', body: '周六' },
    ],
    [
      'a blank note makes no body',
      draft('no_answer', '2026-05-02T10:00', '  '),
      { label: '打不通', title: '打不通 · 张三', when: '2026-05-02 10:00', note: '  ', body: undefined },
    ],
  ])('%s', (_name, d, plan) => {
    expect(reminderPlan(d, '张三')).toEqual(plan);
  });

  it.each<['card' | 'a1', ReminderOutcome | undefined, CalendarOutcome, string]>([
    ['card', 'armed', 'saved', '已提交，到点前 30 分钟本机提醒；日历文件已下载'],
    ['card', 'not_allowed', 'saved', '已提交。请允许通知后，到点前才会本机提醒'],
    ['card', 'none', 'saved', '已提交；日历文件已下载'],
    ['card', 'none', 'none', '已提交'],
    ['card', 'armed', 'failed', '已提交，到点前 30 分钟本机提醒'],
    ['card', undefined, 'none', ''],
    ['a1', 'armed', 'saved', '已提交，到点前 30 分钟本机提醒'],
    ['a1', 'not_allowed', 'saved', '已提交'],
    ['a1', 'none', 'saved', '已提交'],
    ['a1', undefined, 'none', '已提交'],
  ])('%s with reminder %s and file %s says %j', (panel, reminder, calendar, text) => {
    expect(successText(panel, reminder && { reminder, calendar })).toBe(text);
  });
});

describe('lead card', () => {
  it('reads the card with its fallbacks', () => {
    const card = readLeadCard({
      name: '李四',
      contactPhone: '138-0000-1234',
      phoneVisible: 'true',
      dealHidden: 1,
      dealCount: '3',
      feedback: { resultLabel: '约了下次发货', nextContactOn: '2026-05-02 09:30', note: '<b>周六</b>' },
      routes: [{ origin: '济南', dest: '', count: '2' }, 'junk'],
      deals: [{ at: '2026-04-30T08:00:00', dealPrice: '5000', profit: null }],
    })!;
    expect(card).toMatchObject({ name: '李四', phoneVisible: false, dealHidden: false, dealCount: 3 });
    expect(card.routes).toEqual([{ origin: '济南', dest: '', count: 2 }]);
    expect(card.deals[0]).toMatchObject({ dealPrice: 5000, profit: 0, cargo: '' });
    expect(cardFeedbackNote(card.feedback!)).toBe(
      '约了下次发货 · 下次 2026-05-02 09:30 · <b>周六</b>。再跟进一次会重新计算 15 天。',
    );
    expect(readLeadCard({})?.name).toBe('货主');
    expect(readLeadCard(null)).toBeUndefined();
  });

  it.each<[string, Record<string, unknown>, string | undefined]>([
    ['visible with 11 digits', { phoneVisible: true, contactPhone: '138 0000 1234' }, '13800001234'],
    ['visible with 6 digits is no number', { phoneVisible: true, contactPhone: '123456' }, undefined],
    ['masked', { phoneVisible: false, contactPhone: '13800001234' }, undefined],
  ])('number %s', (_name, fields, shown) => {
    expect(visibleNumber(readLeadCard(fields)!)).toBe(shown);
  });

  it.each<[Record<string, unknown>, string]>([
    [{ dealHidden: true, dealCount: 4 }, '该客户设置保密'],
    [{ dealCount: 4, lastDealAt: '2026-04-30' }, '成交 4 次 · 最近 2026-04-30'],
  ])('deal line of %j', (fields, text) => {
    expect(dealCountText(readLeadCard(fields)!)).toBe(text);
  });
});

describe('deal chart', () => {
  const deal = (at: string, dealPrice: number, profit: number): CardDeal => ({
    origin: '',
    dest: '',
    cargo: '',
    vehicle: '',
    at,
    dealPrice,
    profit,
  });

  it.each<[string, CardDeal[], [number, number][] | undefined]>([
    ['no deals', [], undefined],
    ['all amounts 0', [deal('2026-04-01', 0, 0), deal('2026-04-02', 0, 0)], undefined],
    ['only losses', [deal('2026-04-01', 0, -300)], undefined],
    ['one deal: its larger amount at full height', [deal('2026-04-01', 4000, 1000)], [[112, 28]]],
    ['a loss stands 2 px; the oldest comes first', [deal('2026-04-02', 2000, -500), deal('2026-04-01', 1000, 1)], [
      [56, 2],
      [112, 2],
    ]],
  ])('%s', (_name, deals, heights) => {
    const bars = dealBars(deals);
    expect(bars?.map((b) => [b.price, b.profit])).toEqual(heights);
  });

  it('labels each group with its date and amounts', () => {
    expect(dealBars([deal('2026-04-30T08:15:00', 12345.5, 800)])).toEqual([
      { price: 112, profit: expect.any(Number), date: '04-30', tooltip: '2026-04-30 08:15 · 成交价 ¥12,345.5 · 盈利 ¥800' },
    ]);
  });
});

describe('contact result next contact', () => {
  // Instants in UTC; the texts are UTC+8 wall-clock times.
  const AT_0030_CST = Date.UTC(2026, 4, 1, 16, 30); // 2026-05-02 00:30 in UTC+8
  const AT_2300_CST = Date.UTC(2026, 4, 1, 15, 0); // 2026-05-01 23:00 in UTC+8

  it.each<[string, NextContactKey, number, string, string]>([
    ['明天9点 after midnight is the next calendar day', 'tomorrow', AT_0030_CST, '2026-05-03 09:00:00', '下次联系设为明天 9:00'],
    ['+2小时 at 23:00 crosses midnight', 'plus2', AT_2300_CST, '2026-05-02 01:00:00', '下次联系约 2 小时后'],
    ['+4小时', 'plus4', AT_2300_CST, '2026-05-02 03:00:00', '下次联系约 4 小时后'],
    ['a quote calls again in 2 hours', 'quoted', AT_0030_CST, '2026-05-02 02:30:00', '已记下报价，2小时后再联系'],
  ])('%s', (_name, key, now, nextContactAt, done) => {
    expect(nextContact(key, now)).toEqual({ nextContactAt, done });
  });
});
