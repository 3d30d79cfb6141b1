// "配车": the driver, the trade and the documents of an order, sent as one
// assignment after every picture is up. Opened empty, or seeded with a
// recommended driver.

import { useRef, useState } from 'react';
import { apiRequest, errorText, parseErrorText, uploadImageFile } from '../../frame/api';
import { isEnter, Modal } from '../../frame/components';
import { asObject, asText } from '../../frame/helpers';
import type { DriverSeed } from '../detail/types';
import type { Order } from '../model';
import {
  assignBody,
  assignFormError,
  EXTRA_DOCUMENTS,
  initialAssignForm,
  keptFiles,
  PLATFORMS,
  TRADE_CHANNELS,
  uploadPlan,
  type AssignForm,
  type ExtraDocumentKind,
  type Platform,
  type TradeChannel,
  type UploadedPicture,
} from './assign';
import { isMasked, revealNumber } from './reveal';
import { searchDrivers, type DriverSearchResult } from './search';

export interface AssignDriverDialogProps {
  order: Order;
  seed: DriverSeed | null;
  onClose: () => void;
  /** The driver is assigned; the opener closes the dialog and reloads the order. */
  onAssigned: () => void;
}

/**
 * The upload's host error text ("0:图片上传失败（403）") comes as a bare
 * string; its message is what the employee needs to see.
 */
async function uploadPicture(purpose: string, file: File): Promise<UploadedPicture> {
  let answer: unknown;
  try {
    answer = await uploadImageFile(file, purpose);
  } catch (e) {
    if (typeof e === 'string') throw new Error(parseErrorText(e).message);
    throw e;
  }
  const key = asText(asObject(answer)?.key);
  // An answer without a key stored nothing the assignment could point to.
  if (!key) throw new Error('');
  return { purpose, key };
}

async function submitAssignment(orderId: number, form: AssignForm): Promise<void> {
  const uploaded: UploadedPicture[] = [];
  for (const { purpose, file } of uploadPlan(form)) {
    uploaded.push(await uploadPicture(purpose, file));
  }
  await apiRequest('POST', `/orders/${orderId}/assign-driver`, { body: assignBody(form, uploaded) });
}

type Busy = '' | 'search' | 'pick' | 'submit';

export function AssignDriverDialog({ order, seed, onClose, onAssigned }: AssignDriverDialogProps) {
  const [form, setForm] = useState<AssignForm>(() => initialAssignForm(seed));
  const [searchText, setSearchText] = useState('');
  const [results, setResults] = useState<DriverSearchResult[]>([]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState<Busy>('');
  // Only the latest search may fill the list.
  const searchRun = useRef(0);

  const change = (fields: Partial<AssignForm>) => setForm((f) => ({ ...f, ...fields }));

  const search = async () => {
    const run = ++searchRun.current;
    setBusy('search');
    setError('');
    try {
      const found = await searchDrivers(searchText, order);
      if (run === searchRun.current) setResults(found);
    } catch (e) {
      if (run === searchRun.current) setError(errorText(e, '查找失败'));
    }
    if (run === searchRun.current) setBusy('');
  };

  const pick = async (row: DriverSearchResult) => {
    setBusy('pick');
    setError('');
    try {
      let phone = row.phone;
      if (row.dialToken && isMasked(row.phone)) {
        phone = await revealNumber({
          dialToken: row.dialToken,
          purpose: 'assign',
          party: 'driver',
          orderId: order.id,
          displayName: row.name,
        });
      }
      change({ phone, name: row.name, plate: row.plate });
    } catch (e) {
      setError(errorText(e, '选用失败'));
    }
    setBusy('');
  };

  const submit = async () => {
    const problem = assignFormError(form);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy('submit');
    setError('');
    try {
      await submitAssignment(order.id, form);
    } catch (e) {
      setError(errorText(e, '配车失败'));
      setBusy('');
      return;
    }
    onAssigned();
  };

  const online = form.tradeChannel === 'online_third';

  return (
    <Modal title="配车" onClose={onClose} className="stack" closeDisabled={busy === 'submit'}>
      <div className="row">
        <input
          type="search"
          className="grow"
          aria-label="搜司机姓名、电话、车牌"
          placeholder="搜司机姓名、电话、车牌"
          value={searchText}
          onChange={(e) => setSearchText(e.target.value)}
          onKeyDown={(e) => {
            if (isEnter(e) && busy === '') void search();
          }}
        />
        <button type="button" className="btn small" disabled={busy !== ''} onClick={() => void search()}>
          查找
        </button>
      </div>
      {results.length > 0 && (
        <div className="stack feed-rows">
          {results.map((row, i) => (
            <button
              key={`${row.dialToken || row.phone}-${i}`}
              type="button"
              className="row-card pick"
              disabled={busy !== ''}
              onClick={() => void pick(row)}
            >
              <div className="card-title">{row.name || '司机'}</div>
              <div className="meta">{`${row.phone} ${row.plate}`}</div>
            </button>
          ))}
        </div>
      )}
      <div className="contact-fields">
        <label className="field">
          司机电话
          <input
            inputMode="tel"
            value={form.phone}
            // Digits only as typed; a mask filled in from a search result
            // stays visible until the employee replaces the number.
            onChange={(e) => change({ phone: e.target.value.replace(/[^\d*]/g, '') })}
          />
        </label>
        <label className="field">
          司机姓名
          <input value={form.name} onChange={(e) => change({ name: e.target.value })} />
        </label>
        <label className="field">
          车牌
          <input value={form.plate} onChange={(e) => change({ plate: e.target.value })} />
        </label>
        <label className="field">
          交易渠道
          <select value={form.tradeChannel} onChange={(e) => change({ tradeChannel: e.target.value as TradeChannel })}>
            {TRADE_CHANNELS.map((c) => (
              <option key={c.key} value={c.key}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        {online && (
          <>
            <label className="field">
              平台
              <select value={form.platform} onChange={(e) => change({ platform: e.target.value as Platform })}>
                {PLATFORMS.map((p) => (
                  <option key={p.key} value={p.key}>
                    {p.label}
                  </option>
                ))}
              </select>
            </label>
            <label className="field">
              平台订单号
              <input value={form.platformOrderNo} onChange={(e) => change({ platformOrderNo: e.target.value })} />
            </label>
            {form.platform === 'other' && (
              <label className="field">
                其他平台名称
                <input value={form.platformOther} onChange={(e) => change({ platformOther: e.target.value })} />
              </label>
            )}
          </>
        )}
        <label className="field">
          货主价
          <input
            inputMode="decimal"
            value={form.shipperPrice}
            onChange={(e) => change({ shipperPrice: e.target.value })}
          />
        </label>
        <label className="field">
          司机价
          <input
            inputMode="decimal"
            value={form.driverPrice}
            onChange={(e) => change({ driverPrice: e.target.value })}
          />
        </label>
      </div>
      <div className="contact-fields">
        <label className="field">
          行驶证
          <input
            type="file"
            accept="image/*"
            onChange={(e) => change({ vehicleLicense: e.target.files?.[0] ?? null })}
          />
        </label>
        <label className="field">
          驾驶证
          <input
            type="file"
            accept="image/*"
            onChange={(e) => change({ driverLicense: e.target.files?.[0] ?? null })}
          />
        </label>
        {EXTRA_DOCUMENTS.map((doc) => (
          <label key={doc.key} className="field">
            {doc.maxFiles > 1 ? `${doc.label}（最多 ${doc.maxFiles} 张）` : doc.label}
            <input
              type="file"
              accept="image/*"
              multiple={doc.maxFiles > 1}
              onChange={(e) => {
                const kind: ExtraDocumentKind = doc.key;
                const files = keptFiles(kind, [...(e.target.files ?? [])]);
                setForm((f) => ({ ...f, extras: { ...f.extras, [kind]: files } }));
              }}
            />
          </label>
        ))}
      </div>
      {error && <div className="banner bad">{error}</div>}
      <div className="row detail-dialog-actions">
        <button type="button" className="btn primary" disabled={busy !== ''} onClick={() => void submit()}>
          {busy === 'submit' ? '提交中…' : '确认配车'}
        </button>
      </div>
    </Modal>
  );
}
