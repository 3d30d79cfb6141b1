// Lead feedback on an order that came from a lead, inside the order detail.
// No local reminder here: the order's own next-contact time covers it.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { nowMs } from '../../frame/clock';
import type { Order } from '../../orders';
import { readLeadFeedback } from '../model';
import { sendOrderLeadFeedback } from './api';
import { draftError, feedbackSummary, orderDraft, orderFeedbackBody } from './feedback';
import { FeedbackFields, useOneAtATime } from './FeedbackFields';

export interface OrderLeadFeedbackPanelProps {
  order: Order;
  /** The text the order detail shows before it reloads the order. */
  onSaved: (text: string) => void;
}

export function OrderLeadFeedbackPanel({ order, onSaved }: OrderLeadFeedbackPanelProps) {
  const feedback = readLeadFeedback(order.leadFeedback);
  const [draft, setDraft] = useState(() => orderDraft(feedback, nowMs()));
  const [error, setError] = useState('');
  const [busy, runOnce] = useOneAtATime();

  const submit = () =>
    runOnce(async () => {
      const invalid = draftError(draft);
      if (invalid) {
        setError(invalid);
        return;
      }
      try {
        await sendOrderLeadFeedback(order.id, orderFeedbackBody(draft));
      } catch (e) {
        setError(errorText(e, '提交失败'));
        return;
      }
      setError('');
      onSaved('线索反馈已提交');
    });

  return (
    <section className="card stack order-lead-feedback">
      <h3 className="card-title">线索反馈</h3>
      {feedback && (
        <div className="note">
          {feedbackSummary(feedback.resultLabel || feedback.result, feedback.nextContactOn, feedback.note)}
        </div>
      )}
      <FeedbackFields draft={draft} onChange={setDraft} disabled={busy} />
      {error && <div className="banner bad">{error}</div>}
      <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
        {busy ? '提交中…' : feedback ? '再次反馈' : '提交反馈'}
      </button>
    </section>
  );
}
