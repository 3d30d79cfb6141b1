// The rules of the feedback panels, without React: what a form sends, which
// texts it shows, the lead card as read from the backend, the deal chart's
// bars and the contact-result dialog's menus and next-contact times.

import {
  asNumber,
  asObject,
  asObjectList,
  asText,
  formatMoney,
  hoursFromNow,
  msUntil,
  phoneDigits,
  shortTime,
  tomorrowNine,
} from '../../frame/helpers';
import { resultInfo, type LeadFeedback } from '../model';
import { reminderSuccessText, type CalendarOutcome, type ReminderOutcome } from '../reminders';

/** Fewer digits than this are no usable phone number. */
export const MIN_PHONE_DIGITS = 7;
/** The longest WeChat id the backend keeps. */
export const WECHAT_MAX = 32;

export const BOOKED_NEEDS_TIME = '约了下次发货时要填写日期和时间';

/** "origin → dest", a dash for an end that is not known. */
export function routeText(origin: string, dest: string): string {
  return `${origin || '—'} → ${dest || '—'}`;
}

// --------------------------------------------------------------- the form

/** What a feedback form holds: the result key, the date-time field's value and the note. */
export interface FeedbackDraft {
  result: string;
  /** YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, as the date-time field gives it. */
  time: string;
  note: string;
}

export const EMPTY_DRAFT: FeedbackDraft = { result: 'booked', time: '', note: '' };

/**
 * The time a draft sends: the field's value with the "T" made a blank, for a
 * result that shows the field; empty for one that hides it, whatever was
 * typed before the switch.
 */
export function sentTime(draft: FeedbackDraft): string {
  const info = resultInfo(draft.result);
  if (!info || info.time === 'none') return '';
  // Some engines keep a zero fraction on a field with seconds; the backend takes whole seconds.
  return draft.time
    .replace('T', ' ')
    .trim()
    .replace(/\.\d*$/, '');
}

/** The reason a draft may not be sent, or the empty text. */
export function draftError(draft: FeedbackDraft): string {
  return resultInfo(draft.result)?.time === 'required' && sentTime(draft) === '' ? BOOKED_NEEDS_TIME : '';
}

/** The body of a lead's feedback (lead card and A1 panel): every result as itself. */
export function leadFeedbackBody(draft: FeedbackDraft) {
  return { result: draft.result, nextContactOn: sentTime(draft), note: draft.note };
}

/**
 * The body of an order's lead feedback. The order side knows 信息部 only as
 * an invalid lead with that blacklist reason.
 */
export function orderFeedbackBody(draft: FeedbackDraft) {
  const fromInfoDept = draft.result === 'from_info_dept';
  return {
    result: fromInfoDept ? 'invalid' : draft.result,
    nextContactOn: sentTime(draft),
    note: draft.note,
    blacklistReason: fromInfoDept ? 'from_info_dept' : '',
  };
}

/** A backend time text as the date-time field's value: "T" for the blank, seconds at most. */
export function timeFieldValue(nextContactOn: string): string {
  return nextContactOn.replace(' ', 'T').slice(0, 19);
}

/**
 * A form that starts from a stored feedback (A1 panel); `booked` and empty
 * without one. A stored next time that has already come (or does not read)
 * stays out of the field: sent again as it is, it would agree nothing.
 */
export function draftFromFeedback(feedback: LeadFeedback | undefined, now: number): FeedbackDraft {
  if (!feedback) return EMPTY_DRAFT;
  const ahead = (msUntil(feedback.nextContactOn, now) ?? 0) > 0;
  return {
    result: feedback.result || 'booked',
    time: ahead ? timeFieldValue(feedback.nextContactOn) : '',
    note: feedback.note,
  };
}

/** The order panel's form: an invalid lead from 信息部 reopens with 信息部 picked. */
export function orderDraft(feedback: LeadFeedback | undefined, now: number): FeedbackDraft {
  const draft = draftFromFeedback(feedback, now);
  if (feedback?.result === 'invalid' && feedback.blacklistReason === 'from_info_dept') {
    return { ...draft, result: 'from_info_dept' };
  }
  return draft;
}

/** The caption over the date-time field on the lead card. */
export function timeCaption(result: string): string {
  return result === 'booked' ? '约定时间' : '提醒时间';
}

/** The hint under the date-time field on the lead card. */
export function timeHint(result: string): string {
  return result === 'booked'
    ? '到点前 30 分钟本机提醒，并下载日历文件方便导入系统日程。'
    : '跟约了下次发货一样。可不填；填了到点前 30 分钟本机提醒，并下载日历文件。';
}

/** The local reminder and calendar file a sent draft asks for; none without a time. */
export interface ReminderPlan {
  label: string;
  /** Calendar file title: reminder label and the shipper's name. */
  title: string;
  when: string;
  note: string;
  /** Calendar file body: the trimmed note, none when empty. */
  body: string | undefined;
}

export function reminderPlan(draft: FeedbackDraft, name: string): ReminderPlan | undefined {
  const when = sentTime(draft);
  if (!when) return undefined;
  const label = resultInfo(draft.result)?.reminderLabel ?? '';
  const body = draft.note.trim();
  return { label, title: `${label} · ${name}`, when, note: draft.note, body: body || undefined };
}

/** What became of a sent feedback's reminder and calendar file. */
export interface PlanOutcome {
  reminder: ReminderOutcome;
  calendar: CalendarOutcome;
}

/**
 * The success text after a feedback, saying only what happened; `done` is
 * none when the feedback had no time. The A1 panel names the reminder alone.
 */
export function successText(panel: 'card' | 'a1', done: PlanOutcome | undefined): string {
  if (panel === 'card') return done ? reminderSuccessText('已提交', done.reminder, done.calendar) : '';
  return done?.reminder === 'armed' ? '已提交，到点前 30 分钟本机提醒' : '已提交';
}

/** The line of a stored feedback: its label, the next time and the note where present. */
export function feedbackSummary(label: string, nextContactOn: string, note: string): string {
  return [label, nextContactOn && `下次 ${nextContactOn}`, note].filter(Boolean).join(' · ');
}

// --------------------------------------------------------------- lead card

export interface CardRoute {
  origin: string;
  dest: string;
  count: number;
}

export interface CardDeal {
  origin: string;
  dest: string;
  cargo: string;
  vehicle: string;
  at: string;
  dealPrice: number;
  profit: number;
}

export interface CardFeedback {
  resultLabel: string;
  nextContactOn: string;
  note: string;
}

/** The card of a lead in a scoped channel, as GET /leads/a/{id} answers it. */
export interface LeadCardInfo {
  name: string;
  contactPhone: string;
  phoneVisible: boolean;
  dealHidden: boolean;
  dealCount: number;
  lastDealAt: string;
  reclaimAt: string;
  reclaimKind: string;
  wechatId: string;
  feedback: CardFeedback | undefined;
  routes: CardRoute[];
  deals: CardDeal[];
}

function readCardFeedback(value: unknown): CardFeedback | undefined {
  const source = asObject(value);
  if (!source || !(asText(source.result) || asText(source.resultLabel))) return undefined;
  return {
    resultLabel: asText(source.resultLabel),
    nextContactOn: asText(source.nextContactOn),
    note: asText(source.note),
  };
}

export function readLeadCard(value: unknown): LeadCardInfo | undefined {
  const card = asObject(value);
  if (!card) return undefined;
  return {
    name: asText(card.contactName) || asText(card.name) || '货主',
    contactPhone: asText(card.contactPhone),
    // Only a real true: the backend's other spellings do not reveal a number.
    phoneVisible: card.phoneVisible === true,
    dealHidden: card.dealHidden === true,
    dealCount: asNumber(card.dealCount),
    lastDealAt: asText(card.lastDealAt),
    reclaimAt: asText(card.reclaimAt),
    reclaimKind: asText(card.reclaimKind),
    wechatId: asText(card.wechatId),
    feedback: readCardFeedback(card.feedback),
    routes: asObjectList(card.routes).map((r) => ({
      origin: asText(r.origin),
      dest: asText(r.dest),
      count: asNumber(r.count),
    })),
    deals: asObjectList(card.deals).map((d) => ({
      origin: asText(d.origin),
      dest: asText(d.dest),
      cargo: asText(d.cargo),
      vehicle: asText(d.vehicle),
      at: asText(d.at),
      dealPrice: asNumber(d.dealPrice),
      profit: asNumber(d.profit),
    })),
  };
}

/**
 * The digits of a number that may be copied to dial; none for a masked one
 * ("138****8000" has seven digits, none of them a number) or a short one.
 */
export function dialableDigits(phone: string): string | undefined {
  const digits = phoneDigits(phone);
  return !phone.includes('*') && digits.length >= MIN_PHONE_DIGITS ? digits : undefined;
}

/** The number the card shows, or none while it stays hidden. */
export function visibleNumber(card: LeadCardInfo): string | undefined {
  const digits = phoneDigits(card.contactPhone);
  return card.phoneVisible && digits.length >= MIN_PHONE_DIGITS ? digits : undefined;
}

export function dealCountText(card: LeadCardInfo): string {
  return card.dealHidden ? '该客户设置保密' : `成交 ${card.dealCount} 次 · 最近 ${card.lastDealAt}`;
}

export function cardFeedbackNote(feedback: CardFeedback): string {
  return `${feedbackSummary(feedback.resultLabel, feedback.nextContactOn, feedback.note)}。再跟进一次会重新计算 15 天。`;
}

/** "short time · 成交价 ¥… · 盈利 ¥…": a deal's line in the list and its bars' tooltip. */
export function dealMoneyText(deal: CardDeal): string {
  return `${shortTime(deal.at)} · 成交价 ${formatMoney(deal.dealPrice)} · 盈利 ${formatMoney(deal.profit)}`;
}

// -------------------------------------------------------------- deal chart

/** Bar heights in px inside the 120 px area; the tallest bar stands 112 px. */
const BAR_TOP = 112;
const BAR_MIN = 2;

export interface DealBars {
  price: number;
  profit: number;
  tooltip: string;
  /** MM-DD of the deal. */
  date: string;
}

/**
 * One group of bars per deal, oldest first (the card lists the newest
 * first); none when there is nothing to draw, no deals or only zero amounts.
 */
export function dealBars(deals: readonly CardDeal[]): DealBars[] | undefined {
  const scale = Math.max(0, ...deals.flatMap((d) => [d.dealPrice, d.profit]));
  if (deals.length === 0 || scale <= 0) return undefined;
  const height = (value: number) => Math.max(BAR_MIN, (value / scale) * BAR_TOP);
  return [...deals].reverse().map((d) => ({
    price: height(d.dealPrice),
    profit: height(d.profit),
    tooltip: dealMoneyText(d),
    date: d.at.replace('T', ' ').slice(5, 10),
  }));
}

// --------------------------------------------------- contact-result dialog

export type ContactMenu = 'main' | 'schedule' | 'invalid';

export type NextContactKey = 'quoted' | 'plus2' | 'plus4' | 'tomorrow';

export interface ContactButton {
  key: string;
  label: string;
  bad: boolean;
}

export const CONTACT_MENUS: Record<ContactMenu, { line: string; buttons: ContactButton[] }> = {
  main: {
    line: '记下这通电话的结果',
    buttons: [
      { key: 'quoted', label: '已报价，待回复', bad: false },
      { key: 'schedule', label: '约定再联系', bad: false },
      { key: 'find', label: '去找车', bad: false },
      { key: 'bad', label: '空号 / 打不通 / 信息部', bad: true },
    ],
  },
  schedule: {
    line: '选下次联系时间',
    buttons: [
      { key: 'plus2', label: '+2小时', bad: false },
      { key: 'plus4', label: '+4小时', bad: false },
      { key: 'tomorrow', label: '明天9点', bad: false },
    ],
  },
  invalid: {
    line: '选纠错原因，下一步再提交审核',
    buttons: [
      { key: 'phone_unreachable', label: '电话打不通', bad: true },
      { key: 'empty_number', label: '空号', bad: true },
      { key: 'from_info_dept', label: '该信息来源信息部', bad: true },
    ],
  },
};

export const QUOTED_FOLLOW_UP = '已报价，待货主回复';

/** The next contact a choice sets (UTC+8, YYYY-MM-DD HH:MM:SS) and the text the order detail shows. */
export function nextContact(key: NextContactKey, now: number): { nextContactAt: string; done: string } {
  switch (key) {
    case 'quoted':
      return { nextContactAt: hoursFromNow(2, now), done: '已记下报价，2小时后再联系' };
    case 'plus2':
      return { nextContactAt: hoursFromNow(2, now), done: '下次联系约 2 小时后' };
    case 'plus4':
      return { nextContactAt: hoursFromNow(4, now), done: '下次联系约 4 小时后' };
    case 'tomorrow':
      return { nextContactAt: tomorrowNine(now), done: '下次联系设为明天 9:00' };
  }
}

export { phoneDigits };
