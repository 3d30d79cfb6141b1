// Saving the order's shipper or driver into the employee's address book.
// Numbers of virtual operators expire, so the dialog says so and lets the
// employee type the real number first. Escape does not close it: a half-typed
// number is not lost to a stray key.

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { Modal } from '../../frame/components';
import type { Order } from '../model';
import { previewContact, saveContact, type ContactParty } from './api';
import { isVirtualNumber, MIN_PHONE_DIGITS, phoneDigits } from './logic';

export interface SaveContactDialogProps {
  order: Order;
  party: ContactParty;
  onClose: () => void;
  /** Saved; the text to show as the success notice. */
  onSaved: (message: string) => void;
}

export function SaveContactDialog({ order, party, onClose, onSaved }: SaveContactDialogProps) {
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [plate, setPlate] = useState('');
  const [hint, setHint] = useState('');
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState('');

  const orderId = order.id;
  useEffect(() => {
    let open = true;
    previewContact(orderId, party).then(
      (preview) => {
        if (!open) return;
        setName(preview.name);
        setPhone(phoneDigits(preview.phone).slice(0, 16));
        setPlate(preview.plate);
        setHint(preview.hint);
        setLoading(false);
      },
      (e: unknown) => {
        if (!open) return;
        setLoadError(errorText(e, '加载失败'));
        setLoading(false);
      },
    );
    return () => {
      open = false;
    };
  }, [orderId, party]);

  const virtual = isVirtualNumber(phone);
  const warning = virtual ? '可能是虚拟号，过期后打不通，建议改成真号再存' : hint;

  const save = async () => {
    setSaving(true);
    setSaveError('');
    let message: string;
    try {
      message = await saveContact(orderId, party, { name, phone, plate });
    } catch (e) {
      setSaveError(errorText(e, '保存失败'));
      setSaving(false);
      return;
    }
    onSaved(message || '已存入通讯录');
  };

  return (
    <Modal title={party === 'driver' ? '存司机' : '存货主'} onClose={onClose} className="stack" noEscape>
      {loading && <p className="muted">加载中…</p>}
      {loadError && <div className="banner bad">{loadError}</div>}
      <p className="meta">可改成真号后再存。虚拟号过期后往往打不通。</p>
      <input value={name} placeholder="姓名" maxLength={40} autoFocus onChange={(e) => setName(e.target.value)} />
      <input
        value={phone}
        placeholder="电话"
        type="tel"
        inputMode="tel"
        onChange={(e) => setPhone(phoneDigits(e.target.value).slice(0, 16))}
      />
      {party === 'driver' && (
        <input value={plate} placeholder="车牌，可空" maxLength={16} onChange={(e) => setPlate(e.target.value)} />
      )}
      {warning && <div className="banner bad">{warning}</div>}
      {saveError && <div className="banner bad">{saveError}</div>}
      <div className="row detail-dialog-actions">
        <button type="button" className="btn" disabled={saving} onClick={onClose}>
          取消
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={loading || saving || phone.length < MIN_PHONE_DIGITS}
          onClick={() => void save()}
        >
          {saving ? '保存中…' : virtual ? '仍要保存' : '存入通讯录'}
        </button>
      </div>
    </Modal>
  );
}
