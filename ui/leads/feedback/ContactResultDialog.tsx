// "联系结果": what a call to an order's shipper gave, in three small menus.
// Quoting and scheduling set the order's next contact; finding a truck and
// the correction reasons hand over to the order detail's own dialogs.

import { useState } from 'react';
import { errorText } from '../../frame/api';
import { nowMs } from '../../frame/clock';
import { Modal } from '../../frame/components';
import type { Order } from '../../orders';
import { addOrderNote, setNextContact } from './api';
import { CONTACT_MENUS, nextContact, QUOTED_FOLLOW_UP, type ContactMenu, type NextContactKey } from './feedback';
import { useOneAtATime } from './FeedbackFields';

export interface ContactResultDialogProps {
  order: Order;
  onClose: () => void;
  /** The call went through; the order detail closes the dialog, shows the text and reloads. */
  onSaved: (text: string) => void;
  onFindTruck: () => void;
  /** A correction reason key; the order detail opens its correction dialog with it. */
  onCorrection: (reason: string) => void;
}

export function ContactResultDialog({ order, onClose, onSaved, onFindTruck, onCorrection }: ContactResultDialogProps) {
  const [menu, setMenu] = useState<ContactMenu>('main');
  const [error, setError] = useState('');
  const [busy, runOnce] = useOneAtATime();

  const record = (key: NextContactKey) =>
    runOnce(async () => {
      setError('');
      const { nextContactAt, done } = nextContact(key, nowMs());
      try {
        if (key === 'quoted') await addOrderNote(order.id, QUOTED_FOLLOW_UP);
        await setNextContact(order.id, nextContactAt);
      } catch (e) {
        setError(errorText(e, '保存失败'));
        return;
      }
      onSaved(done);
    });

  const press = (key: string) => {
    if (menu === 'invalid') return onCorrection(key);
    switch (key) {
      case 'schedule':
        return setMenu('schedule');
      case 'bad':
        return setMenu('invalid');
      case 'find':
        return onFindTruck();
      case 'quoted':
      case 'plus2':
      case 'plus4':
      case 'tomorrow':
        return void record(key);
    }
  };

  const { line, buttons } = CONTACT_MENUS[menu];
  return (
    // While a call runs the dialog stays: no close, no Escape, no backdrop.
    <Modal title="联系结果" onClose={() => !busy && onClose()} closeDisabled={busy} className="stack">
      <div className="card-title">{order.contactName || order.shipperName || '货主'}</div>
      <p className="meta">{line}</p>
      <div className="stack">
        {buttons.map((b) => (
          <button
            key={b.key}
            type="button"
            className={b.bad ? 'btn bad block' : 'btn block'}
            disabled={busy}
            onClick={() => press(b.key)}
          >
            {b.label}
          </button>
        ))}
      </div>
      {error && <div className="banner bad">{error}</div>}
      <div className="row">
        {menu === 'main' ? (
          <button type="button" className="btn ghost" disabled={busy} onClick={onClose}>
            稍后
          </button>
        ) : (
          <button type="button" className="btn ghost" disabled={busy} onClick={() => setMenu('main')}>
            返回
          </button>
        )}
      </div>
    </Modal>
  );
}
