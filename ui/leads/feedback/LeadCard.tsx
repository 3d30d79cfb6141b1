// The card of a lead in a scoped channel (a to e), at the foot of the leads
// view's detail pane: its reclaim countdown, the shipper's number to copy,
// WeChat, long-run routes, recent deals and the feedback form.
//
// A feedback with a time sets the local reminder and saves the calendar
// file only once the backend has taken it; then the card loads again, and
// the leads view reloads its list (the lead may leave its scope).

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { ReclaimCountdown } from '../ReclaimCountdown';
import { CALENDAR_FAILED_TEXT, downloadCalendarFile, scheduleLeadReminder } from '../reminders';
import { copyText } from '../../frame/clipboard';
import { fetchLeadCard, sendLeadFeedback } from './api';
import { DealChart } from './DealChart';
import {
  cardFeedbackNote,
  dealCountText,
  dealMoneyText,
  draftError,
  EMPTY_DRAFT,
  leadFeedbackBody,
  reminderPlan,
  routeText,
  successText,
  visibleNumber,
  type LeadCardInfo,
  type PlanOutcome,
} from './feedback';
import { FeedbackFields, useOneAtATime } from './FeedbackFields';
import { WeChatBox } from './WeChatBox';

export interface LeadCardProps {
  leadId: number;
  /** The leads view's one-second clock, epoch milliseconds. */
  now: number;
  /** A feedback was taken by the backend. */
  onSaved?: () => void;
}

export function LeadCard(props: LeadCardProps) {
  // Another lead starts afresh: its own load, a `booked` form, no texts.
  return <CardPane key={props.leadId} {...props} />;
}

interface CopyNote {
  text: string;
  ok: boolean;
}

function CardPane({ leadId, now, onSaved }: LeadCardProps) {
  const [card, setCard] = useState<LeadCardInfo>();
  const [loadError, setLoadError] = useState('');
  const [loads, setLoads] = useState(0);
  const [draft, setDraft] = useState(EMPTY_DRAFT);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [copyNote, setCopyNote] = useState<CopyNote>();
  const [busy, runOnce] = useOneAtATime();

  useEffect(() => {
    // Only the latest load applies: a reload after a feedback overtakes the first.
    let live = true;
    fetchLeadCard(leadId).then(
      (answer) => {
        if (!live) return;
        if (answer) {
          setCard(answer);
          setLoadError('');
        } else {
          setLoadError('卡片加载失败');
        }
      },
      (e: unknown) => {
        if (live) setLoadError(errorText(e, '卡片加载失败'));
      },
    );
    return () => {
      live = false;
    };
  }, [leadId, loads]);

  if (!card) return loadError ? <div className="banner bad">{loadError}</div> : null;

  const number = visibleNumber(card);

  const copyNumber = async (digits: string) => {
    try {
      await copyText(digits);
      setCopyNote({ text: `号码已复制：${digits}`, ok: true });
    } catch {
      setCopyNote({ text: '复制失败，请手动选中号码', ok: false });
    }
  };

  const submit = () =>
    runOnce(async () => {
      setSuccess('');
      const invalid = draftError(draft);
      if (invalid) {
        setError(invalid);
        return;
      }
      try {
        await sendLeadFeedback(leadId, leadFeedbackBody(draft));
      } catch (e) {
        setError(errorText(e, '反馈失败'));
        return;
      }
      setError('');
      const plan = reminderPlan(draft, card.name);
      let done: PlanOutcome | undefined;
      if (plan) {
        // The reminder is stored at once; the permission answer may wait for
        // the user, so the file does not wait for it.
        const [reminder, calendar] = await Promise.all([
          scheduleLeadReminder(leadId, card.name, plan.when, plan.note, plan.label),
          downloadCalendarFile(plan.title, plan.when, plan.body),
        ]);
        done = { reminder, calendar };
        if (calendar === 'failed') setError(CALENDAR_FAILED_TEXT);
      }
      setSuccess(successText('card', done));
      setLoads((n) => n + 1);
      onSaved?.();
    });

  return (
    <section className="card stack lead-card">
      {loadError && <div className="banner bad">{loadError}</div>}
      <h3 className="card-title">{card.name}</h3>
      <ReclaimCountdown reclaimAt={card.reclaimAt} reclaimKind={card.reclaimKind} now={now} large />
      <div className="meta">{dealCountText(card)}</div>

      {number ? (
        <div className="stack">
          <div className="phone-num">{number}</div>
          <button type="button" className="btn green block" onClick={() => void copyNumber(number)}>
            复制号码
          </button>
          {copyNote && <div className={copyNote.ok ? 'hint-line ok' : 'hint-line bad'}>{copyNote.text}</div>}
          <div className="meta">电脑端不能直接拨号，复制后用微信、座机或手机打。</div>
        </div>
      ) : (
        <div className="meta">{`${card.contactPhone || '****'} · 请先跟进上一条未反馈线索`}</div>
      )}

      {(number || card.wechatId) && <WeChatBox leadId={leadId} wechatId={card.wechatId} />}

      <div className="stack">
        <h3 className="card-title">长跑路线</h3>
        {card.routes.length === 0 ? (
          <p className="muted">暂无路线</p>
        ) : (
          card.routes.map((r, i) => (
            <div key={i}>
              {routeText(r.origin, r.dest)}
              {r.count > 0 && ` ${r.count} 次`}
            </div>
          ))
        )}
      </div>

      {!card.dealHidden && (
        <>
          <DealChart deals={card.deals} />
          <div className="stack">
            <h3 className="card-title">最近成交</h3>
            {card.deals.length === 0 ? (
              <p className="muted">暂无成交记录</p>
            ) : (
              card.deals.map((d, i) => (
                <div key={i}>
                  <b>{routeText(d.origin, d.dest)}</b>
                  {(d.cargo || d.vehicle) && (
                    <div className="meta">
                      {[d.cargo && `货物 ${d.cargo}`, d.vehicle && `车辆 ${d.vehicle}`].filter(Boolean).join(' · ')}
                    </div>
                  )}
                  <div className="meta">{dealMoneyText(d)}</div>
                </div>
              ))
            )}
          </div>
        </>
      )}

      {card.feedback && <div className="note">{cardFeedbackNote(card.feedback)}</div>}

      {(number || card.feedback) && (
        <div className="stack">
          <FeedbackFields draft={draft} onChange={setDraft} explained disabled={busy} />
          {error && <div className="banner bad">{error}</div>}
          {success && <div className="banner ok">{success}</div>}
          <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
            {card.feedback ? '再次跟进' : '保存反馈'}
          </button>
        </div>
      )}
    </section>
  );
}
