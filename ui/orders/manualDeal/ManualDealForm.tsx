// The manual deal form ("录业绩"): a deal that did not go through an order,
// reported with its prices, source, trade channel and a payment screenshot,
// then approved by the employee's manager. After a submit the form keeps its
// values; the backend refuses the same screenshot twice.

import { useState, type ChangeEvent } from 'react';
import { errorText } from '../../frame/api';
import { StageHead } from '../../frame/components';
import { formatMoney } from '../../frame/helpers';
import '../../style/lookup.css';
import { mobileInput } from '../lookup/model';
import { submitManualDeal, uploadReceipt } from './api';
import {
  DEAL_SOURCES,
  dealProfit,
  emptyDraft,
  manualDealBody,
  manualDealProblem,
  ONLINE_PLATFORMS,
  switchChannel,
  type Choice,
  type ManualDealDraft,
} from './model';

export interface ManualDealFormProps {
  onBack: () => void;
  /** The source to start on; an unknown or missing one starts on "其他". */
  initialSource?: string;
}

interface ChipsProps {
  label: string;
  choices: readonly Choice[];
  value: string;
  onChange: (key: string) => void;
}

function Chips({ label, choices, value, onChange }: ChipsProps) {
  return (
    <div className="stack deal-chips" role="group" aria-label={label}>
      <span className="meta">{label}</span>
      <div className="tabs">
        {choices.map((c) => (
          <button
            key={c.key}
            type="button"
            className={c.key === value ? 'on' : undefined}
            aria-pressed={c.key === value}
            onClick={() => onChange(c.key)}
          >
            {c.label}
          </button>
        ))}
      </div>
    </div>
  );
}

type TextField = Exclude<keyof ManualDealDraft, 'channel' | 'receiptKey'>;

export function ManualDealForm({ onBack, initialSource }: ManualDealFormProps) {
  const [draft, setDraft] = useState<ManualDealDraft>(() => emptyDraft(initialSource));
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<{ ok: boolean; text: string }>();

  const set = (field: TextField, value: string) => setDraft((d) => ({ ...d, [field]: value }));
  const input = (field: TextField, label: string, digitsOnly = false, decimal = false) => (
    <label className="field">
      {label}
      <input
        type={digitsOnly ? 'tel' : 'text'}
        inputMode={digitsOnly ? 'tel' : decimal ? 'decimal' : undefined}
        value={draft[field]}
        onChange={(event) => set(field, digitsOnly ? mobileInput(event.target.value) : event.target.value)}
      />
    </label>
  );

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared so that choosing the same picture again uploads it again.
    event.target.value = '';
    if (!file) return;
    setBusy(true);
    setNotice(undefined);
    try {
      const key = await uploadReceipt(file);
      setDraft((d) => ({ ...d, receiptKey: key }));
    } catch (e) {
      setNotice({ ok: false, text: errorText(e, '上传失败') });
    } finally {
      setBusy(false);
    }
  };

  const submit = async () => {
    const problem = manualDealProblem(draft);
    if (problem) {
      setNotice({ ok: false, text: problem });
      return;
    }
    setBusy(true);
    setNotice(undefined);
    try {
      const message = await submitManualDeal(manualDealBody(draft));
      setNotice({ ok: true, text: message || '已提交审核' });
    } catch (e) {
      setNotice({ ok: false, text: errorText(e, '提交失败') });
    } finally {
      setBusy(false);
    }
  };

  const profit = dealProfit(draft);
  const online = draft.channel === 'online_third';

  return (
    <div className="manual-deal">
      <StageHead title="录业绩" onBack={onBack} />
      <div className="stage-body">
        <div className="card stack deal-form">
          <Chips label="来源" choices={DEAL_SOURCES} value={draft.source} onChange={(key) => set('source', key)} />
          {input('shipperPhone', '货主手机号', true)}
          {input('driverName', '司机姓名')}
          {input('driverPhone', '司机电话', true)}
          {input('plate', '车牌号')}
          {input('shipperPrice', '货主价格', false, true)}
          {input('driverPrice', '司机价格', false, true)}
          {profit !== undefined && profit > 0 && <div className="deal-profit">{`盈利 ${formatMoney(profit)}`}</div>}
          <button
            type="button"
            className="btn deal-channel"
            onClick={() => setDraft((d) => ({ ...d, channel: switchChannel(d.channel) }))}
          >
            {online ? '第三方线上' : '线下'}
          </button>
          {online && (
            <>
              <Chips
                label="平台"
                choices={ONLINE_PLATFORMS}
                value={draft.platform}
                onChange={(key) => set('platform', key)}
              />
              {draft.platform === 'other' && input('platformOther', '其他平台名称')}
              {input('platformOrderNo', '平台单号')}
            </>
          )}
          <label className={`btn deal-upload${busy ? ' busy' : ''}`}>
            {draft.receiptKey ? '已上传，可重选' : '上传截图'}
            <input type="file" accept="image/*" disabled={busy} onChange={(event) => void upload(event)} />
          </label>
          {notice && <div className={notice.ok ? 'banner ok' : 'banner bad'}>{notice.text}</div>}
          <button type="button" className="btn primary" disabled={busy} onClick={() => void submit()}>
            {busy ? '提交中…' : '提交审核'}
          </button>
        </div>
      </div>
    </div>
  );
}
