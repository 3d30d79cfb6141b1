import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sessionFromAnswer, writeSession } from '../../frame/session';
import { deferred, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { readLead, type Lead } from '../model';
import { downloadCalendarFile, scheduleLeadReminder, type CalendarOutcome, type ReminderOutcome } from '../reminders';
import { A1FeedbackPanel } from './A1FeedbackPanel';
import { DealChart } from './DealChart';
import { readLeadCard } from './feedback';
import { LeadCard } from './LeadCard';

// The reminder store and the calendar file have their own tests; here only
// whether and with what the panels ask for them.
vi.mock('../reminders', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../reminders')>()),
  scheduleLeadReminder: vi.fn(async () => 'armed'),
  downloadCalendarFile: vi.fn(async () => 'saved'),
}));
const remind = vi.mocked(scheduleLeadReminder);
const calendar = vi.mocked(downloadCalendarFile);

// Countdowns are drawn at this fixed instant: 2026-05-01 10:00:00 in UTC+8.
const NOW = Date.UTC(2026, 4, 1, 2, 0, 0);
const HOSTILE = '<img src=x onerror="alert(1)">';

const clipboard = { writeText: vi.fn<(text: string) => Promise<void>>() };

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3 } }));
  remind.mockClear().mockResolvedValue('armed');
  calendar.mockClear().mockResolvedValue('saved');
  clipboard.writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
});

afterEach(() => {
  removeFakeHost();
});

const settle = () => act(async () => {});
const fail = (text: string) => () => {
  throw text;
};
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const pick = (label: string) => fireEvent.click(within(screen.getByRole('group', { name: '反馈结果' })).getByRole('button', { name: label }));
const timeField = () => screen.queryByLabelText<HTMLInputElement>(/约定时间|提醒时间/);
const setTime = (value: string) => fireEvent.change(timeField()!, { target: { value } });
const setNote = (value: string) => fireEvent.change(screen.getByPlaceholderText('备注，可空'), { target: { value } });

const CARD = {
  contactName: '张三物流',
  contactPhone: '138 0000 1234',
  phoneVisible: true,
  dealCount: 2,
  lastDealAt: '2026-04-30',
  reclaimAt: '2026-05-02 10:00:00',
  reclaimKind: 'pool',
  routes: [
    { origin: '济南', dest: '上海', count: 3 },
    { origin: '济南', dest: '南京', count: 0 },
  ],
  deals: [
    { origin: '济南', dest: '上海', cargo: '钢材', vehicle: '13米', at: '2026-04-30T08:15:00', dealPrice: 5000, profit: -200 },
    { origin: '济南', dest: '南京', at: '2026-04-20 09:00:00', dealPrice: 2500, profit: 300 },
  ],
};

describe('lead card', () => {
  function renderCard(card: Record<string, unknown>, replies: Record<string, HostReply> = {}) {
    const host = installFakeHost({ 'api_call GET /leads/a/7': () => ({ card }), ...replies });
    const view = render(<LeadCard leadId={7} now={NOW} />);
    return { host, view };
  }

  it('shows the lead with its number, routes and deals, newest deal first', async () => {
    const { host } = renderCard({ ...CARD, feedback: { resultLabel: '约了下次发货', nextContactOn: '2026-05-02 09:00', note: '' } });
    expect(screen.queryByText('张三物流')).toBeNull();
    await settle();
    expect(host.apiCalls('/leads/a/7')[0]?.args).toMatchObject({ method: 'GET' });
    const card = document.querySelector('.lead-card')!;
    expect(card.querySelector('.reclaim-countdown.large')?.textContent).toContain('1天 00:00:00');
    expect(screen.getByText('成交 2 次 · 最近 2026-04-30')).toBeTruthy();
    expect(card.querySelector('.phone-num')?.textContent).toBe('13800001234');
    const routes = screen.getByText('长跑路线').parentElement!;
    expect(Array.from(routes.children).map((r) => r.textContent)).toEqual(['长跑路线', '济南 → 上海 3 次', '济南 → 南京']);
    expect(screen.getByText('货物 钢材 · 车辆 13米')).toBeTruthy();
    expect(screen.getByText('2026-04-30 08:15 · 成交价 ¥5,000 · 盈利 ¥-200')).toBeTruthy();
    expect(screen.getByText('约了下次发货 · 下次 2026-05-02 09:00。再跟进一次会重新计算 15 天。')).toBeTruthy();
    expect(button('再次跟进')).toBeTruthy();
    expect(screen.getByText('约定时间')).toBeTruthy();
    // The chart runs oldest first.
    expect(Array.from(card.querySelectorAll('.dates span')).map((s) => s.textContent)).toEqual(['04-20', '04-30']);

    fireEvent.click(button('复制号码'));
    await settle();
    expect(clipboard.writeText).toHaveBeenCalledWith('13800001234');
    expect(screen.getByText('号码已复制：13800001234')).toBeTruthy();
    clipboard.writeText.mockRejectedValueOnce(new Error('denied'));
    fireEvent.click(button('复制号码'));
    await settle();
    expect(screen.getByText('复制失败，请手动选中号码')).toBeTruthy();
  });

  it.each<[string, Record<string, unknown>, string, boolean, boolean]>([
    ['a visible number of 6 digits counts as hidden', { phoneVisible: true, contactPhone: '123456' }, '123456', false, false],
    ['a masked number with feedback still takes feedback', { contactPhone: '', feedback: { result: 'idle' } }, '****', false, true],
    ['a masked number with a WeChat id shows it', { contactPhone: '138****1234', wechatId: 'wx_1' }, '138****1234', true, false],
  ])('%s', async (_name, fields, shownPhone, wechat, form) => {
    renderCard({ contactName: '王五', ...fields });
    await settle();
    expect(screen.getByText(`${shownPhone} · 请先跟进上一条未反馈线索`)).toBeTruthy();
    expect(screen.queryByRole('button', { name: '复制号码' })).toBeNull();
    expect(screen.queryByText(/微信 /) !== null).toBe(wechat);
    expect(screen.queryByRole('group', { name: '反馈结果' }) !== null).toBe(form);
  });

  it('hides deals of a confidential customer', async () => {
    renderCard({ ...CARD, dealHidden: true });
    await settle();
    expect(screen.getByText('该客户设置保密')).toBeTruthy();
    expect(screen.queryByText('最近成交')).toBeNull();
    expect(screen.queryByText('最近成交价与盈利')).toBeNull();
  });

  it('shows backend text as text', async () => {
    renderCard({
      ...CARD,
      contactName: HOSTILE,
      routes: [{ origin: HOSTILE, dest: '上海' }],
      feedback: { resultLabel: HOSTILE, note: '<script>x</script>' },
    });
    await settle();
    expect(screen.getByRole('heading', { name: HOSTILE })).toBeTruthy();
    expect(screen.getByText(`${HOSTILE} → 上海`)).toBeTruthy();
    expect(document.querySelector('img, script')).toBeNull();
  });

  it.each<[string, HostReply, string]>([
    ['the message', fail('500:线索不存在'), '线索不存在'],
    ['the fallback', fail('500:'), '卡片加载失败'],
    ['an answer without a card', () => ({}), '卡片加载失败'],
  ])('a failed load shows %s instead of the card', async (_name, reply, text) => {
    installFakeHost({ 'api_call GET /leads/a/7': reply });
    render(<LeadCard leadId={7} now={NOW} />);
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('refuses booked without a time, sending nothing', async () => {
    const { host } = renderCard(CARD);
    await settle();
    expect(button('保存反馈')).toBeTruthy();
    fireEvent.click(button('保存反馈'));
    await settle();
    expect(screen.getByText('约了下次发货时要填写日期和时间').className).toBe('banner bad');
    expect(host.apiCalls('/leads/a/7/feedback')).toHaveLength(0);
    expect(remind).not.toHaveBeenCalled();
  });

  it.each<[string, ReminderOutcome, string]>([
    ['allowed', 'armed', '已提交，到点前 30 分钟本机提醒；日历文件已下载'],
    ['refused', 'not_allowed', '已提交。请允许通知后，到点前才会本机提醒'],
  ])('a booked time, notifications %s: one feedback, one reminder, one file, then the card again', async (_name, outcome, text) => {
    remind.mockResolvedValue(outcome);
    const answer = deferred();
    const { host } = renderCard(CARD, { 'api_call POST /leads/a/7/feedback': () => answer.promise });
    await settle();
    setTime('2026-05-02T09:30');
    setNote(' 周六装 ');
    fireEvent.click(button('保存反馈'));
    fireEvent.click(button('保存反馈'));
    await settle();
    expect(button('保存反馈')).toHaveProperty('disabled', true);
    // Nothing local before the backend has taken it.
    expect(remind).not.toHaveBeenCalled();
    expect(calendar).not.toHaveBeenCalled();
    answer.resolve({});
    await settle();
    expect(host.apiCalls('/leads/a/7/feedback').map((c) => c.args.body)).toEqual([
      { result: 'booked', nextContactOn: '2026-05-02 09:30', note: ' 周六装 ' },
    ]);
    expect(remind.mock.calls).toEqual([[7, '张三物流', '2026-05-02 09:30', ' 周六装 ', '约定发货']]);
    expect(calendar.mock.calls).toEqual([['约定发货 · 张三物流', '2026-05-02 09:30', '周六装']]);
    expect(screen.getByText(text).className).toBe('banner ok');
    expect(host.apiCalls('/leads/a/7')).toHaveLength(2);
    expect(button('保存反馈')).toHaveProperty('disabled', false);
  });

  it('a result without a time sends an empty one and makes no reminder, no file, no text', async () => {
    const { host } = renderCard(CARD, { 'api_call POST /leads/a/7/feedback': () => ({}) });
    await settle();
    pick('这阵不发');
    expect(screen.getByText('提醒时间')).toBeTruthy();
    fireEvent.click(button('保存反馈'));
    await settle();
    pick('约了下次发货');
    setTime('2026-05-02T09:30');
    pick('信息部');
    expect(timeField()).toBeNull();
    fireEvent.click(button('保存反馈'));
    await settle();
    expect(host.apiCalls('/leads/a/7/feedback').map((c) => c.args.body)).toEqual([
      { result: 'idle', nextContactOn: '', note: '' },
      { result: 'from_info_dept', nextContactOn: '', note: '' },
    ]);
    expect(remind).not.toHaveBeenCalled();
    expect(calendar).not.toHaveBeenCalled();
    expect(document.querySelector('.banner')).toBeNull();
  });

  it.each<[string, string]>([
    ['500:今日反馈已达上限', '今日反馈已达上限'],
    ['500:', '反馈失败'],
  ])('a refused feedback (%s) shows %s and makes nothing local', async (failure, text) => {
    const { host } = renderCard(CARD, { 'api_call POST /leads/a/7/feedback': fail(failure) });
    await settle();
    setTime('2026-05-02T09:30');
    fireEvent.click(button('保存反馈'));
    await settle();
    expect(screen.getByText(text).className).toBe('banner bad');
    expect(remind).not.toHaveBeenCalled();
    expect(calendar).not.toHaveBeenCalled();
    expect(host.apiCalls('/leads/a/7')).toHaveLength(1);
    expect(timeField()?.value).toBe('2026-05-02T09:30');
  });

  // Only what happened is said: no reminder promised when none was stored
  // (the time is within half an hour or past), no file claimed that was not saved.
  it.each<[string, ReminderOutcome, CalendarOutcome, string, string | null]>([
    ['too late for a reminder', 'none', 'saved', '已提交；日历文件已下载', null],
    ['a time already past', 'none', 'none', '已提交', null],
    ['a file the host could not save', 'armed', 'failed', '已提交，到点前 30 分钟本机提醒', '日历文件保存失败'],
  ])('%s: the texts say only what happened', async (_name, reminder, file, ok, bad) => {
    remind.mockResolvedValue(reminder);
    calendar.mockResolvedValue(file);
    renderCard(CARD, { 'api_call POST /leads/a/7/feedback': () => ({}) });
    await settle();
    setTime('2026-05-01T10:10');
    fireEvent.click(button('保存反馈'));
    await settle();
    expect(screen.getByText(ok).className).toBe('banner ok');
    expect(document.querySelector('.banner.bad')?.textContent ?? null).toBe(bad);
  });

  it('another lead loads afresh with an empty booked form', async () => {
    const host = installFakeHost({
      'api_call GET /leads/a/7': () => ({ card: CARD }),
      'api_call GET /leads/a/8': () => ({ card: { ...CARD, contactName: '赵六' } }),
    });
    const view = render(<LeadCard leadId={7} now={NOW} />);
    await settle();
    pick('打不通');
    setNote('草稿');
    view.rerender(<LeadCard leadId={8} now={NOW} />);
    await settle();
    expect(host.apiCalls('/leads/a/8')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: '赵六' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '约了下次发货', pressed: true })).toBeTruthy();
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('备注，可空').value).toBe('');
  });
});

describe('WeChat box', () => {
  function renderBox(reply: HostReply) {
    const host = installFakeHost({
      'api_call GET /leads/a/7': () => ({ card: CARD }),
      'api_call POST /leads/a/7/wechat': reply,
    });
    render(<LeadCard leadId={7} now={NOW} />);
    return host;
  }
  const field = () => screen.getByPlaceholderText<HTMLInputElement>('对方微信号');

  it('cuts a long id to 32 characters while typing and saves it trimmed', async () => {
    const host = renderBox(() => ({ card: { wechatId: 'wx_saved' } }));
    await settle();
    fireEvent.click(button('已加微信'));
    fireEvent.change(field(), { target: { value: 'w'.repeat(40) } });
    expect(field().value).toBe('w'.repeat(32));
    fireEvent.change(field(), { target: { value: '  wx_typed  ' } });
    fireEvent.click(button('提交'));
    await settle();
    expect(host.apiCalls('/leads/a/7/wechat')[0]?.args.body).toEqual({ wechatId: 'wx_typed' });
    expect(screen.getByText('微信 wx_saved')).toBeTruthy();
    expect(screen.getByText('已保存微信号')).toBeTruthy();
  });

  it.each<[string, HostReply, string]>([
    ['the lead of the answer', () => ({ lead: { wechatId: 'wx_lead' } }), '微信 wx_lead'],
    ['what was typed when the answer has none', () => ({}), '微信 wx_typed'],
  ])('shows %s', async (_name, reply, shown) => {
    renderBox(reply);
    await settle();
    fireEvent.click(button('已加微信'));
    fireEvent.change(field(), { target: { value: 'wx_typed' } });
    fireEvent.click(button('提交'));
    await settle();
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it('a blank id is refused and a failure keeps the form', async () => {
    const host = renderBox(fail('500:'));
    await settle();
    fireEvent.click(button('已加微信'));
    expect(button('提交')).toHaveProperty('disabled', true);
    fireEvent.change(field(), { target: { value: '   ' } });
    fireEvent.submit(field());
    expect(screen.getByText('请填写微信号')).toBeTruthy();
    expect(host.apiCalls('/leads/a/7/wechat')).toHaveLength(0);
    fireEvent.change(field(), { target: { value: 'wx_1' } });
    fireEvent.click(button('提交'));
    await settle();
    expect(screen.getByText('提交失败')).toBeTruthy();
    expect(field().value).toBe('wx_1');
  });
});

describe('deal chart', () => {
  // Through the card reader, as the lead card hands deals to the chart.
  const readCardDeals = (deals: unknown[]) => readLeadCard({ deals })!.deals;
  const deal = (dealPrice: unknown, profit: unknown) => ({ at: '2026-04-30 08:00:00', dealPrice, profit });
  const heights = () => Array.from(document.querySelectorAll<HTMLElement>('.bar')).map((b) => b.style.height);

  it.each<[string, ReturnType<typeof deal>[]]>([
    ['no deals', []],
    ['all amounts 0', [deal(0, 0), deal('0', null)]],
  ])('%s reads 暂无金额', (_name, deals) => {
    render(<DealChart deals={readCardDeals(deals)} />);
    expect(screen.getByText('暂无金额')).toBeTruthy();
    expect(heights()).toEqual([]);
  });

  it('draws a loss as a 2 px bar and names each pair in its tooltip', () => {
    render(<DealChart deals={readCardDeals([deal(4000, -100)])} />);
    expect(heights()).toEqual(['112px', '2px']);
    expect(document.querySelector('.bar-pair')?.getAttribute('title')).toBe('2026-04-30 08:00 · 成交价 ¥4,000 · 盈利 ¥-100');
  });
});

describe('A1 feedback panel', () => {
  // The panel leaves out a stored next time that has already come.
  beforeEach(() => {
    vi.setSystemTime(NOW);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const lead = (fields: Record<string, unknown> = {}): Lead =>
    readLead({
      id: 5,
      channel: 'a1',
      contactName: '孙七',
      contactPhone: '139 0000 5678',
      origin: '临沂',
      dest: '',
      cargoName: '',
      ...fields,
    })!;

  function renderPanel(l: Lead, reply: HostReply = () => ({})) {
    const host = installFakeHost({ 'api_call POST /leads/a1/5/feedback': reply });
    const view = render(<A1FeedbackPanel lead={l} />);
    return { host, view };
  }

  it('starts from the lead and its feedback', async () => {
    renderPanel(
      lead({ feedback: { result: 'has_cargo', resultLabel: '', nextContactOn: '2026-05-02 09:30:15', note: '钢材' } }),
    );
    expect(screen.getByText('临沂 → — · 货物未填')).toBeTruthy();
    expect(document.querySelector('.phone-num')?.textContent).toBe('139 0000 5678');
    expect(screen.getByText('这票有货要做 · 下次 2026-05-02 09:30:15 · 钢材').className).toBe('note');
    expect(screen.getByRole('button', { name: '这票有货要做', pressed: true })).toBeTruthy();
    expect(timeField()?.value).toMatch(/^2026-05-02T09:30:15/);
    expect(screen.queryByText('提醒时间')).toBeNull();
    expect(button('再次跟进')).toBeTruthy();
    fireEvent.click(button('复制号码'));
    await settle();
    expect(clipboard.writeText).toHaveBeenCalledWith('13900005678');
    expect(screen.getByText('号码已复制')).toBeTruthy();
  });

  it('without route, cargo or number it says so', () => {
    renderPanel(lead({ origin: '', contactPhone: '' }));
    expect(screen.getByText('路线未填 · 货物未填')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '复制号码' })).toBeNull();
    expect(button('提交反馈')).toBeTruthy();
  });

  // The digits of a masked number are no number: copied, they would dial a stranger.
  it.each<[string, string]>([
    ['a masked number', '138****8000'],
    ['too few digits', '0531-12'],
  ])('%s is shown but not offered for copying', (_name, phone) => {
    renderPanel(lead({ contactPhone: phone }));
    expect(document.querySelector('.phone-num')?.textContent).toBe(phone);
    expect(screen.queryByRole('button', { name: '复制号码' })).toBeNull();
  });

  it('sends 信息部 as itself and shows the feedback the backend answers', async () => {
    const { host } = renderPanel(lead(), () => ({
      lead: { id: 5, feedback: { result: 'from_info_dept', resultLabel: '信息部', note: '中介' } },
    }));
    pick('信息部');
    setNote('中介');
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(host.apiCalls('/leads/a1/5/feedback')[0]?.args.body).toEqual({
      result: 'from_info_dept',
      nextContactOn: '',
      note: '中介',
    });
    expect(screen.getByText('已提交').className).toBe('banner ok');
    expect(screen.getByText('信息部 · 中介').className).toBe('note');
    // The form keeps its values.
    expect(screen.getByRole('button', { name: '信息部', pressed: true })).toBeTruthy();
    expect(screen.getByPlaceholderText<HTMLTextAreaElement>('备注，可空').value).toBe('中介');
    expect(remind).not.toHaveBeenCalled();
  });

  it.each<[string, ReminderOutcome, string]>([
    ['allowed', 'armed', '已提交，到点前 30 分钟本机提醒'],
    ['refused', 'not_allowed', '已提交'],
    ['too late for a reminder', 'none', '已提交'],
  ])('a time with notifications %s: one reminder and one file after the backend took it', async (_name, outcome, text) => {
    remind.mockResolvedValue(outcome);
    const { host } = renderPanel(lead());
    setTime('2026-05-02T09:30');
    fireEvent.click(button('提交反馈'));
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(host.apiCalls('/leads/a1/5/feedback')).toHaveLength(1);
    expect(remind.mock.calls).toEqual([[5, '孙七', '2026-05-02 09:30', '', '约定发货']]);
    expect(calendar.mock.calls).toEqual([['约定发货 · 孙七', '2026-05-02 09:30', undefined]]);
    expect(screen.getByText(text).className).toBe('banner ok');
  });

  it('a calendar file the host could not save is reported, the feedback still taken', async () => {
    calendar.mockResolvedValue('failed');
    renderPanel(lead());
    setTime('2026-05-02T09:30');
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(screen.getByText('已提交，到点前 30 分钟本机提醒').className).toBe('banner ok');
    expect(screen.getByText('日历文件保存失败').className).toBe('banner bad');
  });

  describe('a stored next time', () => {
    const stored = (nextContactOn: string) =>
      lead({ feedback: { result: 'booked', resultLabel: '约了下次发货', nextContactOn, note: '' } });

    it('already past is not sent again: booked asks for a new time', async () => {
      const { host } = renderPanel(stored('2026-05-01 09:59:59'));
      expect(screen.getByText('约了下次发货 · 下次 2026-05-01 09:59:59').className).toBe('note');
      expect(timeField()?.value).toBe('');
      fireEvent.click(button('再次跟进'));
      await settle();
      expect(screen.getByText('约了下次发货时要填写日期和时间').className).toBe('banner bad');
      expect(host.apiCalls('/leads/a1/5/feedback')).toHaveLength(0);
      pick('打不通');
      fireEvent.click(button('再次跟进'));
      await settle();
      expect(host.apiCalls('/leads/a1/5/feedback')[0]?.args.body).toMatchObject({ result: 'no_answer', nextContactOn: '' });
      expect(remind).not.toHaveBeenCalled();
      expect(calendar).not.toHaveBeenCalled();
    });

    it('still ahead starts the form', () => {
      renderPanel(stored('2026-05-01 10:00:01'));
      expect(timeField()?.value).toMatch(/^2026-05-01T10:00:01/);
    });
  });

  it('a failure keeps the form and clears on the next success', async () => {
    let failure: string | null = '409:线索已被回收';
    renderPanel(lead(), () => {
      if (failure) throw failure;
      return {};
    });
    setTime('2026-05-02T09:30');
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(screen.getByText('线索已被回收').className).toBe('banner bad');
    expect(calendar).not.toHaveBeenCalled();
    failure = null;
    fireEvent.click(button('提交反馈'));
    await settle();
    expect(screen.queryByText('线索已被回收')).toBeNull();
    expect(calendar).toHaveBeenCalledTimes(1);
  });

  it('another lead starts the panel afresh', () => {
    const { view } = renderPanel(lead());
    pick('打不通');
    view.rerender(<A1FeedbackPanel lead={lead({ id: 6, feedback: { result: 'idle' } })} />);
    expect(screen.getByRole('button', { name: '这阵不发', pressed: true })).toBeTruthy();
  });
});

// The leads view reloads its list on this word: the lead may leave its scope.
describe('telling the leads view', () => {
  it.each<[string, string, string, (onSaved: () => void) => void]>([
    ['lead card', '/leads/a/7/feedback', '保存反馈', (onSaved) => render(<LeadCard leadId={7} now={NOW} onSaved={onSaved} />)],
    [
      'A1 panel',
      '/leads/a1/5/feedback',
      '提交反馈',
      (onSaved) => render(<A1FeedbackPanel lead={readLead({ id: 5, channel: 'a1' })!} onSaved={onSaved} />),
    ],
  ])('the %s says when the backend took a feedback, never for a refused one', async (_name, path, submit, show) => {
    let failure: string | null = '500:';
    installFakeHost({
      'api_call GET /leads/a/7': () => ({ card: CARD }),
      [`api_call POST ${path}`]: () => {
        if (failure) throw failure;
        return {};
      },
    });
    const onSaved = vi.fn();
    show(onSaved);
    await settle();
    pick('信息部');
    fireEvent.click(button(submit));
    await settle();
    expect(onSaved).not.toHaveBeenCalled();
    failure = null;
    fireEvent.click(button(submit));
    await settle();
    expect(onSaved).toHaveBeenCalledTimes(1);
  });
});
