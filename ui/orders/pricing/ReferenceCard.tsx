// The order detail's "本单参考": profit earned on this shipper before, what
// the requested truck is, what to do now, the freight estimate, and the
// confirmation text for the driver. Computed from the shown order only.

import { useEffect, useState, type CSSProperties } from 'react';
import { copyText } from '../../frame/clipboard';
import type { Order, ShipperHistory } from '../model';
import { confirmationText } from './confirmation';
import { binBarHeight, ownDealLine, profitBins, profitHeadline, profitNote } from './history';
import { freightEstimate, statusGuidance, truckNote } from './pricing';

const COPIED_MS = 1400;

// The profit box's own colours: a strong yellow that stands out from the grey card.
const BROWN = '#783e00';
const PROFIT_BOX: CSSProperties = {
  background: '#fff0b8',
  border: '1.5px solid #c48200',
  borderRadius: 10,
  padding: '10px 12px',
  display: 'grid',
  gap: 6,
};
const RETURNING_BOX: CSSProperties = { ...PROFIT_BOX, border: 'none' };
const CHART: CSSProperties = { display: 'flex', alignItems: 'flex-end', gap: 6, height: 92 };
const COLUMN: CSSProperties = {
  flex: '1 1 0',
  minWidth: 0,
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'flex-end',
  gap: 2,
};
const BIN_COUNT: CSSProperties = { fontSize: 11, color: BROWN, lineHeight: 1.2 };
const BIN_LABEL: CSSProperties = { fontSize: 11, lineHeight: 1.2, textAlign: 'center' };
// The two spaces between an own deal's parts are part of the line.
const DEAL_LINE: CSSProperties = { whiteSpace: 'pre-wrap' };
const COMPARISON: CSSProperties = { color: '#9a6700', fontWeight: 600 };

export function ReferenceCard({ order }: { order: Order }) {
  const history = order.shipperHistory;
  const note = truckNote(order.vehicleType);
  const estimate = freightEstimate(order);

  return (
    <section className="card stack reference-card">
      {history ? (
        <ProfitHistory history={history} />
      ) : (
        order.isReturning && (
          <div style={RETURNING_BOX}>
            这位老客户还没有可参考的历史盈利。有成交记录后，这里会标出以前赚过的区间。
          </div>
        )
      )}

      <h3 className="card-title">本单参考</h3>

      {note ? (
        <div>
          <p>
            货主要的是<span style={{ fontWeight: 600 }}>{note.name}</span>
          </p>
          <p className="muted">{note.note}</p>
        </div>
      ) : (
        order.vehicleType.trim() === '' && <p>单上还没写车型。问清是高栏、平板、厢式还是冷藏，再按图找车。</p>
      )}

      <div className="note">{statusGuidance(order)}</div>

      <div>
        <p>{estimate.summary}</p>
        {estimate.hint && <p className="hint-line">{estimate.hint}</p>}
        {estimate.comparison && <p style={COMPARISON}>{estimate.comparison}</p>}
      </div>

      <p className="meta">只作谈价参考，不是成交价。确认文案不含货主电话。</p>

      <div>
        <CopyConfirmation order={order} />
      </div>
    </section>
  );
}

function ProfitHistory({ history }: { history: ShipperHistory }) {
  const bins = profitBins(history.samples);
  const largest = bins.reduce((most, bin) => Math.max(most, bin.count), 0);
  return (
    <div style={PROFIT_BOX}>
      <div style={{ color: BROWN, fontWeight: 700 }}>以前我们赚过</div>
      <div style={{ color: BROWN, fontSize: 20, fontWeight: 800, lineHeight: 1.3 }}>{profitHeadline(history)}</div>
      <div>{profitNote(history)}</div>
      {bins.length > 1 && (
        <div style={CHART} role="list" aria-label="盈利分布">
          {bins.map((bin, i) => (
            <div key={i} style={COLUMN} role="listitem">
              <span style={BIN_COUNT}>{bin.count}</span>
              <div
                className="profit-bar"
                style={{ width: '60%', maxWidth: 28, height: binBarHeight(bin.count, largest), background: '#c47800' }}
              />
              <span style={BIN_LABEL}>{bin.label}</span>
            </div>
          ))}
        </div>
      )}
      {history.ownDeals.length > 0 && (
        <div>
          <div style={{ color: BROWN, fontWeight: 600 }}>你自己做过的</div>
          {history.ownDeals.map((deal, i) => (
            <div key={i} className="own-deal" style={DEAL_LINE}>
              {ownDealLine(deal)}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/** "复制确认文案", reading "已复制" for a moment once the clipboard took the text. */
function CopyConfirmation({ order }: { order: Order }) {
  // Counts copies, 0 while showing the label: each copy restarts the moment.
  const [copies, setCopies] = useState(0);
  useEffect(() => {
    if (copies === 0) return;
    const timer = setTimeout(() => setCopies(0), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copies]);

  const copy = async () => {
    try {
      await copyText(confirmationText(order));
    } catch {
      // A refused clipboard leaves the label as it is: nothing was copied.
      return;
    }
    setCopies((n) => n + 1);
  };

  return (
    <button type="button" className="btn" onClick={() => void copy()}>
      {copies > 0 ? '已复制' : '复制确认文案'}
    </button>
  );
}
