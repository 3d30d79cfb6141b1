// The private note of an order, opened from an order card.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { Modal } from '../../frame/components';
import { markOrder } from '../api';
import type { Order } from '../model';

export interface NoteDialogProps {
  order: Order;
  onClose: () => void;
  /** The note is stored; the opener shows "备注已保存" and reloads. */
  onSaved: () => void;
}

export function NoteDialog({ order, onClose, onSaved }: NoteDialogProps) {
  const [text, setText] = useState(order.staffNote);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const save = async () => {
    setSaving(true);
    setError('');
    try {
      // Sent as typed: blanks are the employee's own.
      await markOrder(order.id, { note: text });
    } catch (e) {
      setError(errorText(e, '保存失败'));
      setSaving(false);
      return;
    }
    onSaved();
    onClose();
  };

  return (
    <Modal title={order.staffNote ? '改备注' : '备注'} onClose={onClose} className="stack">
      <textarea
        value={text}
        placeholder="只给自己看的备注"
        autoFocus
        onChange={(event) => setText(event.target.value)}
      />
      {error && <div className="banner bad">{error}</div>}
      <div className="row detail-dialog-actions">
        <button type="button" className="btn primary" disabled={saving} onClick={() => void save()}>
          {saving ? '保存中…' : '保存'}
        </button>
      </div>
    </Modal>
  );
}
