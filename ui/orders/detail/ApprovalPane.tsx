// A manager's approval of a deal or a correction, shown in the approvals tab.

import { Fragment, useState } from 'react';
import { errorText } from '../../frame/api';
import { shortTime } from '../../frame/helpers';
import type { ReviewItem } from '../model';
import { approveReview, rejectReview } from './api';
import type { NoticeTone } from './types';

export interface ApprovalPaneProps {
  item: ReviewItem;
  /** Decided: the view deselects the approval and reloads the approvals list. */
  onDecided: () => void;
  onNotice: (text: string, tone: NoticeTone) => void;
}

export function ApprovalPane(props: ApprovalPaneProps) {
  // A fresh reason for every approval shown.
  return <Approval key={props.item.id} {...props} />;
}

function Approval({ item, onDecided, onNotice }: ApprovalPaneProps) {
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);

  const decide = async (call: () => Promise<void>, done: string) => {
    setBusy(true);
    try {
      await call();
    } catch (e) {
      onNotice(errorText(e, '审批失败'), 'bad');
      setBusy(false);
      return;
    }
    onNotice(done, 'ok');
    setBusy(false);
    onDecided();
  };

  const rows: [string, string][] = [
    ['员工', item.employeeName],
    ['货主', item.shipperName],
    ['状态', item.statusLabel],
    ['说明', item.summary || item.invalidReasonLabel],
    ['补充', item.invalidRemark],
    ['时间', shortTime(item.statusUpdatedAt)],
  ];

  return (
    <section className="stack detail-approval">
      <div>
        <div className="meta">{item.reviewType === 'deal' ? '成交审批' : '纠错审批'}</div>
        <h2 className="detail-title">{item.orderNo || `审批 #${item.id}`}</h2>
      </div>
      <dl className="kv card">
        {rows.map(([label, value]) => (
          <Fragment key={label}>
            <dt>{label}</dt>
            <dd>{value || '—'}</dd>
          </Fragment>
        ))}
      </dl>
      <label className="field">
        驳回原因
        <textarea value={reason} placeholder="驳回时必填" onChange={(event) => setReason(event.target.value)} />
      </label>
      <div className="row">
        <button
          type="button"
          className="btn primary"
          disabled={busy}
          onClick={() => void decide(() => approveReview(item.id, item.reviewType), '已通过')}
        >
          通过
        </button>
        <button
          type="button"
          className="btn bad"
          disabled={busy || reason.trim() === ''}
          onClick={() => void decide(() => rejectReview(item.id, item.reviewType, reason), '已驳回')}
        >
          驳回
        </button>
      </div>
    </section>
  );
}
