// The address book's dialogs: a new contact, a contact's related orders,
// moving one contact to a colleague, and handing all of a leaving
// colleague's contacts to another. Their errors show inside them.

import { useEffect, useState, type FormEvent } from 'react';
import { errorText } from '../../frame/api';
import { Modal } from '../../frame/components';
import { useOneAtATime } from '../feedback/FeedbackFields';
import { createContact, fetchAssignees, fetchRelatedOrders, transferAllContacts, transferContact } from './api';
import {
  canConfirmHandover,
  handoverDoneText,
  phoneDigits,
  relatedOrderNo,
  relatedOrderRoute,
  relatedOrdersTitle,
  transferDoneText,
  transferTitle,
} from './contacts';
import type { Colleague, Contact, ContactKind, RelatedOrder } from './model';

// ------------------------------------------------------------ new contact

export interface NewContactDialogProps {
  kind: ContactKind;
  onClose: () => void;
  onSaved: () => void;
}

/** "新建": checks nothing itself, the backend decides. */
export function NewContactDialog({ kind, onClose, onSaved }: NewContactDialogProps) {
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [plate, setPlate] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState('');
  const [busy, runOnce] = useOneAtATime();
  const driver = kind === 'driver';

  const save = (event: FormEvent) => {
    event.preventDefault();
    void runOnce(async () => {
      setError('');
      try {
        await createContact(kind, { name, phone, plate: driver ? plate : '', note });
      } catch (e) {
        setError(errorText(e, '保存失败'));
        return;
      }
      onSaved();
    });
  };

  return (
    <Modal title={driver ? '新建司机' : '新建货主'} onClose={onClose} closeDisabled={busy}>
      <form className="stack" onSubmit={save}>
        <div className="contact-fields">
          <label className="field">
            姓名
            <input value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="field">
            电话
            <input type="tel" inputMode="tel" value={phone} onChange={(e) => setPhone(phoneDigits(e.target.value))} />
          </label>
          {driver && (
            <label className="field">
              车牌
              <input value={plate} onChange={(e) => setPlate(e.target.value)} />
            </label>
          )}
        </div>
        <label className="field">
          备注
          <textarea value={note} rows={3} onChange={(e) => setNote(e.target.value)} />
        </label>
        {error && <div className="banner bad">{error}</div>}
        <div className="row detail-dialog-actions">
          <button type="submit" className="btn primary" disabled={busy}>
            保存
          </button>
        </div>
      </form>
    </Modal>
  );
}

// --------------------------------------------------------- related orders

export interface RelatedOrdersDialogProps {
  contact: Contact;
  onClose: () => void;
  onOpenOrder: (orderId: number) => void;
}

export function RelatedOrdersDialog({ contact, onClose, onOpenOrder }: RelatedOrdersDialogProps) {
  const [orders, setOrders] = useState<RelatedOrder[]>();
  const [error, setError] = useState('');

  useEffect(() => {
    // An answer after the dialog closed is dropped.
    let live = true;
    fetchRelatedOrders(contact.id).then(
      (list) => {
        if (live) setOrders(list);
      },
      (e: unknown) => {
        if (live) setError(errorText(e, '加载失败'));
      },
    );
    return () => {
      live = false;
    };
  }, [contact.id]);

  let body;
  if (error) body = <div className="banner bad">{error}</div>;
  else if (!orders) body = <div className="empty">加载中…</div>;
  else if (orders.length === 0) body = <div className="empty">没有你名下与这个号码关联的订单。</div>;
  else {
    body = (
      <div className="stack" style={{ gap: 8 }}>
        {orders.map((order) => (
          <button
            key={order.id}
            type="button"
            className="row-card pick related-order"
            onClick={() => onOpenOrder(order.id)}
          >
            <div className="row">
              <b className="grow">{relatedOrderNo(order)}</b>
              {order.statusLabel && <span className="tag">{order.statusLabel}</span>}
            </div>
            <div className="meta">{relatedOrderRoute(order)}</div>
            {order.shipperName && <div className="meta">{order.shipperName}</div>}
          </button>
        ))}
      </div>
    );
  }

  return (
    <Modal title={relatedOrdersTitle(contact)} onClose={onClose} className="stack">
      <p className="meta">只显示你自己名下、和这个号码有关的订单。</p>
      {body}
    </Modal>
  );
}

// --------------------------------------------------------------- transfer

/** The colleagues' lists load afresh every time a dialog opens; an answer after it closed is dropped. */
function useColleagues(inactive: boolean) {
  const [colleagues, setColleagues] = useState<Colleague[]>();
  const [error, setError] = useState('');
  useEffect(() => {
    let live = true;
    fetchAssignees(inactive).then(
      (list) => {
        if (live) setColleagues(list);
      },
      (e: unknown) => {
        if (live) setError(errorText(e, '加载同事失败'));
      },
    );
    return () => {
      live = false;
    };
  }, [inactive]);
  return { colleagues, error };
}

export interface TransferDialogProps {
  contact: Contact;
  onClose: () => void;
  /** Moved: the view closes the contact, shows the text and reloads. */
  onDone: (text: string) => void;
}

/** "划转": a press on a colleague moves the contact at once. */
export function TransferDialog({ contact, onClose, onDone }: TransferDialogProps) {
  const { colleagues, error: loadError } = useColleagues(false);
  const [error, setError] = useState('');
  const [busy, runOnce] = useOneAtATime();
  // The current owner is never offered.
  const takers = colleagues?.filter((c) => c.id !== contact.ownerEmployeeId);

  const transfer = (to: Colleague) =>
    runOnce(async () => {
      setError('');
      try {
        await transferContact(contact.id, to.id);
      } catch (e) {
        setError(errorText(e, '划转失败'));
        return;
      }
      onDone(transferDoneText(contact, to.name));
    });

  return (
    <Modal title={transferTitle(contact)} onClose={onClose} closeDisabled={busy} className="stack">
      <p className="meta">划转后，这名客户只出现在新跟进人的通讯录里。</p>
      {loadError && <div className="banner bad">{loadError}</div>}
      {takers && takers.length === 0 && <div className="empty">没有可接手的同事。</div>}
      {takers && takers.length > 0 && (
        <div className="stack" style={{ gap: 8 }}>
          {takers.map((c) => (
            <button key={c.id} type="button" className="btn block" disabled={busy} onClick={() => void transfer(c)}>
              {c.name}
            </button>
          ))}
        </div>
      )}
      {error && <div className="banner bad">{error}</div>}
    </Modal>
  );
}

// --------------------------------------------------------------- handover

function ColleagueColumn({
  title,
  colleagues,
  picked,
  disabled,
  onPick,
}: {
  title: string;
  colleagues: readonly Colleague[];
  picked: number | undefined;
  disabled: boolean;
  onPick: (id: number) => void;
}) {
  return (
    <section className="stack" aria-label={title}>
      <h3 className="card-title">{title}</h3>
      {colleagues.length === 0 ? (
        <div className="meta">没有可选同事</div>
      ) : (
        <div className="tabs">
          {colleagues.map((c) => (
            <button
              key={c.id}
              type="button"
              className={c.id === picked ? 'on' : undefined}
              aria-pressed={c.id === picked}
              disabled={disabled}
              onClick={() => onPick(c.id)}
            >
              {c.name}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

export interface HandoverDialogProps {
  onClose: () => void;
  /** Handed over: the view shows the text and reloads. */
  onDone: (text: string) => void;
}

/** "离职交接": every contact of one colleague (leavers included) to another who still works here. */
export function HandoverDialog({ onClose, onDone }: HandoverDialogProps) {
  const [sides, setSides] = useState<{ givers: Colleague[]; takers: Colleague[] }>();
  const [loadError, setLoadError] = useState('');
  const [from, setFrom] = useState<number>();
  const [to, setTo] = useState<number>();
  const [error, setError] = useState('');
  const [sending, runOnce] = useOneAtATime();

  useEffect(() => {
    let live = true;
    Promise.all([fetchAssignees(true), fetchAssignees(false)]).then(
      ([givers, takers]) => {
        if (live) setSides({ givers, takers });
      },
      (e: unknown) => {
        if (live) setLoadError(errorText(e, '加载同事失败'));
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const confirm = () =>
    runOnce(async () => {
      if (!sides || from === undefined || to === undefined || from === to) return;
      setError('');
      let moved: number;
      try {
        moved = await transferAllContacts(from, to);
      } catch (e) {
        setError(errorText(e, '交接失败'));
        return;
      }
      const giver = sides.givers.find((c) => c.id === from)?.name ?? '';
      const taker = sides.takers.find((c) => c.id === to)?.name ?? '';
      onDone(handoverDoneText(giver, moved, taker));
    });

  return (
    <Modal title="离职交接" onClose={onClose} closeDisabled={sending} className="stack">
      <p className="meta">把一位同事名下的货主和司机，一次划给另一位在职同事。</p>
      {loadError && <div className="banner bad">{loadError}</div>}
      {sides && (
        <div className="contact-handover">
          <ColleagueColumn title="交出" colleagues={sides.givers} picked={from} disabled={sending} onPick={setFrom} />
          <ColleagueColumn title="接手" colleagues={sides.takers} picked={to} disabled={sending} onPick={setTo} />
        </div>
      )}
      {error && <div className="banner bad">{error}</div>}
      <div className="row detail-dialog-actions">
        <button
          type="button"
          className="btn primary"
          disabled={!canConfirmHandover(from, to, sending)}
          onClick={() => void confirm()}
        >
          {sending ? '划转中…' : '确认交接'}
        </button>
      </div>
    </Modal>
  );
}
