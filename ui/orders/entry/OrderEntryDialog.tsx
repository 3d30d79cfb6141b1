// "录入订单": an order the employee brings in from a chat message. The pasted
// text is read into the form, the employee corrects it, and the backend
// creates an order that the employee follows at once.

import { useEffect, useState, type CSSProperties } from 'react';
import { errorText } from '../../frame/api';
import { nowMs } from '../../frame/clock';
import { Modal } from '../../frame/components';
import { phoneDigits, today } from '../../frame/helpers';
import { createSelfOrder } from '../api';
import type { Order } from '../model';
import { parseOrderText } from '../parser';
import {
  EMPTY_FORM,
  ENTRY_FAILED,
  ENTRY_TEMPLATES,
  filledBanner,
  FORM_INPUTS,
  formFromParse,
  NOTHING_RECOGNISED,
  readSelfOrder,
  type EntryForm,
} from './form';

/** Marked once the form filled by a parse has been painted; the window benchmark reads it. */
export const ENTRY_FILLED = 'kr:entry-filled';

export interface OrderEntryDialogProps {
  onClose: () => void;
  /** The order exists; the opener closes the dialog and opens it under "跟单中". */
  onCreated: (order: Order) => void;
  /** The clock that dates "明天" and "周三"; tests pass a fixed one. */
  now?: () => number;
}

const FIELD_COLUMNS: CSSProperties = {
  display: 'grid',
  gridTemplateColumns: 'repeat(2, minmax(0, 1fr))',
  gap: '8px 12px',
};

export function OrderEntryDialog({ onClose, onCreated, now = nowMs }: OrderEntryDialogProps) {
  const [text, setText] = useState('');
  const [form, setForm] = useState<EntryForm>(EMPTY_FORM);
  const [filled, setFilled] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [fills, setFills] = useState(0);

  useEffect(() => {
    if (fills === 0 || typeof requestAnimationFrame !== 'function') return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => performance.mark(ENTRY_FILLED));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [fills]);

  // "今天" is the day in China wherever the machine is set.
  const recognise = (source: string) => {
    const parse = parseOrderText(source, today(now()));
    if (parse.isEmpty) {
      setFilled('');
      setError(NOTHING_RECOGNISED);
      return;
    }
    setForm(formFromParse(parse));
    setError('');
    setFilled(filledBanner(parse));
    setFills((n) => n + 1);
  };

  const change = (key: keyof EntryForm, value: string) => {
    setForm((f) => ({ ...f, [key]: key === 'contactPhone' ? phoneDigits(value) : value }));
  };

  const submit = async () => {
    const reading = readSelfOrder(form);
    if ('error' in reading) {
      setError(reading.error);
      return;
    }
    setBusy(true);
    setError('');
    let order: Order | undefined;
    try {
      order = await createSelfOrder(reading.body);
    } catch (e) {
      setError(errorText(e, ENTRY_FAILED));
      setBusy(false);
      return;
    }
    if (!order) {
      setError(ENTRY_FAILED);
      setBusy(false);
      return;
    }
    onCreated(order);
  };

  return (
    <Modal title="录入订单" onClose={onClose} closeDisabled={busy} className="stack">
      <p className="meta">
        贴一句话就能填。可以按模板写，不按模板也会尽量认出姓名、电话、路线和吨位。录入后进入跟单，可以在司机库里找车。
      </p>
      <label className="field">
        一句话
        <textarea
          value={text}
          rows={4}
          placeholder="贴微信里的一段话，或按下面模板改一改"
          autoFocus
          onChange={(event) => setText(event.target.value)}
        />
      </label>
      <div className="row">
        {ENTRY_TEMPLATES.map((template) => (
          <button
            key={template.label}
            type="button"
            className="btn small"
            onClick={() => {
              setText(template.text);
              recognise(template.text);
            }}
          >
            {template.label}
          </button>
        ))}
        <button type="button" className="btn primary small" onClick={() => recognise(text)}>
          识别并填入
        </button>
      </div>
      <p className="meta">点模板会先填一个例子，改成你的货后再识别。空格、口语、斜杠、分行都可以。</p>
      {filled && (
        <div className="banner ok" role="status">
          {filled}
        </div>
      )}
      <div style={FIELD_COLUMNS}>
        {FORM_INPUTS.map(({ key, label }) => (
          <label key={key} className="field">
            {label}
            <input
              value={form[key]}
              type={key === 'contactPhone' ? 'tel' : 'text'}
              onChange={(event) => change(key, event.target.value)}
            />
          </label>
        ))}
      </div>
      <label className="field">
        备注
        <textarea value={form.remark} rows={2} onChange={(event) => change('remark', event.target.value)} />
      </label>
      {error && (
        <div className="banner bad" role="status">
          {error}
        </div>
      )}
      <div className="row detail-dialog-actions">
        <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
          {busy ? '录入中…' : '录入并找车'}
        </button>
      </div>
    </Modal>
  );
}
