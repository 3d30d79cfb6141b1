// Feedback on a claimed lead of the pool channel a1. The form starts from the
// lead's stored feedback (a next time already gone by left out) and keeps
// its values after a success; the feedback shown above it is the one the
// backend answers with.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { resultInfo, type Lead, type LeadFeedback } from '../model';
import { copyText } from '../../frame/clipboard';
import { nowMs } from '../../frame/clock';
import { CALENDAR_FAILED_TEXT, downloadCalendarFile, scheduleLeadReminder } from '../reminders';
import { sendA1Feedback } from './api';
import {
  dialableDigits,
  draftError,
  draftFromFeedback,
  feedbackSummary,
  leadFeedbackBody,
  reminderPlan,
  routeText,
  successText,
  type PlanOutcome,
} from './feedback';
import { FeedbackFields, useOneAtATime } from './FeedbackFields';
import { WeChatBox } from './WeChatBox';

export interface A1FeedbackPanelProps {
  lead: Lead;
  /** A feedback was taken by the backend. */
  onSaved?: () => void;
}

export function A1FeedbackPanel(props: A1FeedbackPanelProps) {
  // Another lead starts the panel afresh from that lead.
  return <Panel key={props.lead.id} {...props} />;
}

function Panel({ lead, onSaved }: A1FeedbackPanelProps) {
  const [draft, setDraft] = useState(() => draftFromFeedback(lead.feedback, nowMs()));
  const [feedback, setFeedback] = useState<LeadFeedback | undefined>(lead.feedback);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [copyNote, setCopyNote] = useState<{ text: string; ok: boolean }>();
  const [busy, runOnce] = useOneAtATime();
  const name = lead.contactName || '货主';
  const digits = dialableDigits(lead.contactPhone);

  const copyNumber = async (number: string) => {
    try {
      await copyText(number);
      setCopyNote({ text: '号码已复制', ok: true });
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
      let answered: Lead | undefined;
      try {
        answered = await sendA1Feedback(lead.id, leadFeedbackBody(draft));
      } catch (e) {
        setError(errorText(e, '反馈失败'));
        return;
      }
      setError('');
      if (answered?.feedback) setFeedback(answered.feedback);
      const plan = reminderPlan(draft, name);
      let done: PlanOutcome | undefined;
      if (plan) {
        const [reminder, calendar] = await Promise.all([
          scheduleLeadReminder(lead.id, name, plan.when, plan.note, plan.label),
          downloadCalendarFile(plan.title, plan.when, plan.body),
        ]);
        done = { reminder, calendar };
        if (calendar === 'failed') setError(CALENDAR_FAILED_TEXT);
      }
      setSuccess(successText('a1', done));
      onSaved?.();
    });

  return (
    <section className="card stack a1-feedback">
      <h3 className="card-title">跟进反馈</h3>
      <div className="meta">
        {`${lead.origin || lead.dest ? routeText(lead.origin, lead.dest) : '路线未填'} · ${lead.cargoName || '货物未填'}`}
      </div>
      {lead.contactPhone && (
        <div className="stack">
          <div className="phone-num">{lead.contactPhone}</div>
          {digits && (
            <button type="button" className="btn green block" onClick={() => void copyNumber(digits)}>
              复制号码
            </button>
          )}
          {copyNote && <div className={copyNote.ok ? 'hint-line ok' : 'hint-line bad'}>{copyNote.text}</div>}
        </div>
      )}
      <WeChatBox leadId={lead.id} wechatId={lead.wechatId} />
      {feedback && (
        <div className="note">
          {feedbackSummary(
            feedback.resultLabel || resultInfo(feedback.result)?.buttonLabel || feedback.result,
            feedback.nextContactOn,
            feedback.note,
          )}
        </div>
      )}
      <FeedbackFields draft={draft} onChange={setDraft} disabled={busy} />
      {error && <div className="banner bad">{error}</div>}
      {success && <div className="banner ok">{success}</div>}
      <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
        {feedback ? '再次跟进' : '提交反馈'}
      </button>
    </section>
  );
}
