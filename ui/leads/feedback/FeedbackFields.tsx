// The form every feedback panel shares: the six result buttons, the
// date-time field for the results that take a time, and the note.

import { useCallback, useRef, useState } from 'react';
import { FEEDBACK_RESULTS, takesTime } from '../model';
import { timeCaption, timeHint, type FeedbackDraft } from './feedback';

interface FeedbackFieldsProps {
  draft: FeedbackDraft;
  onChange: (draft: FeedbackDraft) => void;
  /** The lead card names the time and explains the reminder; the other panels show the field alone. */
  explained?: boolean;
  disabled?: boolean;
}

export function FeedbackFields({ draft, onChange, explained = false, disabled = false }: FeedbackFieldsProps) {
  const caption = timeCaption(draft.result);
  return (
    <>
      <div className="tabs" role="group" aria-label="反馈结果">
        {FEEDBACK_RESULTS.map((r) => (
          <button
            key={r.key}
            type="button"
            className={r.key === draft.result ? 'on' : undefined}
            aria-pressed={r.key === draft.result}
            disabled={disabled}
            onClick={() => onChange({ ...draft, result: r.key })}
          >
            {r.buttonLabel}
          </button>
        ))}
      </div>
      {takesTime(draft.result) && (
        <label className="field">
          {explained && caption}
          <input
            type="datetime-local"
            step={1}
            aria-label={caption}
            value={draft.time}
            disabled={disabled}
            onChange={(event) => onChange({ ...draft, time: event.target.value })}
          />
          {explained && <span className="meta">{timeHint(draft.result)}</span>}
        </label>
      )}
      <textarea
        value={draft.note}
        placeholder="备注，可空"
        rows={2}
        disabled={disabled}
        onChange={(event) => onChange({ ...draft, note: event.target.value })}
      />
    </>
  );
}

/**
 * A busy flag for one submit at a time. The ref answers at once, before React
 * has drawn the disabled button, so a double click sends once.
 */
export function useOneAtATime(): [boolean, (work: () => Promise<void>) => Promise<void>] {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return [busy, run];
}
