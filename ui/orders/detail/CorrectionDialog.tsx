// Reporting that an order's information is bad (纠错), or taking that back.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { Modal } from '../../frame/components';
import { cancelCorrection } from '../api';
import { CORRECTION_REASONS, type Order } from '../model';
import { submitCorrection } from './api';

export interface CorrectionDialogProps {
  order: Order;
  /** The reason to start with; the first reason when absent or unknown. */
  initialReason?: string;
  onClose: () => void;
  /** The dialog is done; the opener closes it and reloads. */
  onSubmitted: () => void;
}

function startReason(initial: string | undefined): string {
  const known = CORRECTION_REASONS.find((r) => r.key === initial);
  return (known ?? CORRECTION_REASONS[0]!).key;
}

export function CorrectionDialog({ order, initialReason, onClose, onSubmitted }: CorrectionDialogProps) {
  const [reason, setReason] = useState(() => startReason(initialReason));
  const [remark, setRemark] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const run = async (call: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError('');
    try {
      await call();
    } catch (e) {
      setError(errorText(e, fallback));
      setBusy(false);
      return;
    }
    onSubmitted();
  };

  return (
    <Modal title="提交纠错" onClose={onClose} className="stack">
      <label className="field">
        原因
        <select value={reason} onChange={(event) => setReason(event.target.value)}>
          {CORRECTION_REASONS.map((r) => (
            <option key={r.key} value={r.key}>
              {r.label}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        补充
        <textarea value={remark} onChange={(event) => setRemark(event.target.value)} />
      </label>
      {error && <div className="banner bad">{error}</div>}
      <div className="row detail-dialog-actions">
        {order.invalidReasonLabel && (
          <button
            type="button"
            className="btn"
            disabled={busy}
            onClick={() => void run(() => cancelCorrection(order.id), '撤回失败')}
          >
            撤回纠错
          </button>
        )}
        <button
          type="button"
          className="btn bad"
          disabled={busy}
          onClick={() => void run(() => submitCorrection(order.id, reason, remark), '提交失败')}
        >
          提交
        </button>
      </div>
    </Modal>
  );
}
