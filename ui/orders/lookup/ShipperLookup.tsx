// The shipper lookup ("查货主"): an employee asks for a shipper by mobile
// number, an administrator decides on the backend, and an approved lookup
// shows the shipper's name and past deals, ready for the address book.
// Loads once when opened and does not poll.

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead } from '../../frame/components';
import '../../style/lookup.css';
import { fetchLookup, saveLookup, submitLookup } from './api';
import {
  canSaveLookup,
  dealDriverLine,
  dealRoute,
  MIN_LOOKUP_DIGITS,
  mobileInput,
  NO_LOOKUP,
  type LookupState,
} from './model';

export interface ShipperLookupProps {
  onBack: () => void;
}

export function ShipperLookup({ onBack }: ShipperLookupProps) {
  const [lookup, setLookup] = useState<LookupState>(NO_LOOKUP);
  const [phone, setPhone] = useState('');
  // Both actions wait for each other; only a running submit renames its button.
  const [busy, setBusy] = useState<'' | 'submit' | 'save'>('');
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    // Without the current state the screen still offers a new lookup.
    fetchLookup().then(
      (state) => {
        if (alive) setLookup(state);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const submit = async () => {
    setBusy('submit');
    setError('');
    try {
      await submitLookup(phone);
      setLookup(await fetchLookup());
    } catch (e) {
      setError(errorText(e, '提交失败'));
    } finally {
      setBusy('');
    }
  };

  const save = async () => {
    setBusy('save');
    setError('');
    try {
      const message = (await saveLookup(lookup.id)) || '已存入通讯录';
      setLookup((l) => ({ ...l, message }));
    } catch (e) {
      setError(errorText(e, '保存失败'));
    } finally {
      setBusy('');
    }
  };

  return (
    <div className="shipper-lookup">
      <StageHead title="查货主" onBack={onBack} />
      <div className="stage-body stack">
        {lookup.status === 'pending' ? (
          <div className="banner">已提交审核</div>
        ) : (
          <div className="card stack">
            <label className="field">
              货主手机号
              <input
                type="tel"
                inputMode="tel"
                value={phone}
                onChange={(event) => setPhone(mobileInput(event.target.value))}
              />
            </label>
            <button
              type="button"
              className="btn primary"
              disabled={busy !== '' || phone.length < MIN_LOOKUP_DIGITS}
              onClick={() => void submit()}
            >
              {busy === 'submit' ? '提交中…' : '提交查询'}
            </button>
          </div>
        )}
        {error && <div className="banner bad">{error}</div>}
        {lookup.status === 'rejected' && <div className="banner bad">未通过</div>}
        {lookup.status === 'approved' && !lookup.shipperName && <div className="banner">未查询到</div>}
        {lookup.shipperName && (
          <div className="card stack">
            <div className="row">
              <div className="card-title grow">{lookup.shipperName}</div>
              <button
                type="button"
                className="btn"
                disabled={busy !== '' || !canSaveLookup(lookup)}
                onClick={() => void save()}
              >
                存入通讯录
              </button>
            </div>
            {lookup.deals.map((deal, index) => {
              const driver = dealDriverLine(deal);
              return (
                // Deals carry no id of their own; the backend's order is stable.
                <div key={index} className="lookup-deal">
                  <div>{dealRoute(deal)}</div>
                  {driver && <div className="meta">{driver}</div>}
                </div>
              );
            })}
          </div>
        )}
        {lookup.message && <p className="meta">{lookup.message}</p>}
      </div>
    </div>
  );
}
