// Reporting a deal: the payment receipt goes up as an image, then the deal
// is submitted with it. The commission is the backend's to work out.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { Modal } from '../../frame/components';
import type { Order } from '../model';
import { submitDeal } from './api';

export interface DealDialogProps {
  order: Order;
  onClose: () => void;
  /** The deal is submitted; the opener closes the dialog and reloads the order. */
  onSubmitted: () => void;
}

export function DealDialog({ order, onClose, onSubmitted }: DealDialogProps) {
  const [file, setFile] = useState<File | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState('');

  const submit = async () => {
    if (!file) return;
    setSubmitting(true);
    setError('');
    try {
      await submitDeal(order.id, file);
    } catch (e) {
      setError(errorText(e, '提交成交失败'));
      setSubmitting(false);
      return;
    }
    onSubmitted();
  };

  return (
    <Modal title="提交成交" onClose={onClose} className="stack">
      <p>上传收款凭证。提成由服务端按实收和比例计算，这里不填金额。</p>
      <input
        type="file"
        accept="image/*"
        aria-label="收款凭证"
        onChange={(event) => setFile(event.target.files?.[0] ?? null)}
      />
      {error && <div className="banner bad">{error}</div>}
      <div className="row detail-dialog-actions">
        <button type="button" className="btn primary" disabled={!file || submitting} onClick={() => void submit()}>
          提交
        </button>
      </div>
    </Modal>
  );
}
