// The order detail's "本单参考": profit earned on this shipper before, what
// the requested truck is, what to do now, the freight estimate, and the
// confirmation text for the driver. Computed from the shown order only.

import { useEffect, useState } from 'react';
import { copyText } from '../../frame/clipboard';
import type { Order, ShipperHistory } from '../model';
import { confirmationText } from './confirmation';
import { binBarHeight, ownDealLine, profitBins, profitHeadline, profitNote } from './history';
import { freightEstimate, statusGuidance, truckNote } from './pricing';

const COPIED_MS = 1400;

// The profit box's own look (a strong yellow that stands out from the grey
// card) lives in the style sheet under "profit-": WebKitGTK kept memory for
// elements that had carried a style attribute long after they were gone, and
// this card is drawn each time an order opens. Only the bars' heights, which
// follow the figures, stay on the elements.

export function ReferenceCard({ order }: { order: Order }) {
  // Built afresh for each order: what the card keeps (the "已复制" moment)
  // belongs to the order it was shown for, wherever the card is placed.
  return <OrderReference key={order.id} order={order} />;
}

function OrderReference({ order }: { order: Order }) {
  const history = order.shipperHistory;
  const note = truckNote(order.vehicleType);
  const estimate = freightEstimate(order);

  return (
    <section className="card stack reference-card">
      {history ? (
        <ProfitHistory history={history} />
      ) : (
        order.isReturning && (
          <div className="profit-box returning">
            这位老客户还没有可参考的历史盈利。有成交记录后，这里会标出以前赚过的区间。
          </div>
        )
      )}

      <h3 className="card-title">本单参考</h3>

      {note ? (
        <div>
          <p>
            货主要的是<span className="truck-name">{note.name}</span>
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
        {estimate.comparison && <p className="estimate-comparison">{estimate.comparison}</p>}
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
    <div className="profit-box">
      <div className="profit-title">以前我们赚过</div>
      <div className="profit-headline">{profitHeadline(history)}</div>
      <div>{profitNote(history)}</div>
      {bins.length > 1 && (
        <div className="profit-chart" role="list" aria-label="盈利分布">
          {bins.map((bin, i) => (
            <div key={i} className="profit-column" role="listitem">
              <span className="profit-bin-count">{bin.count}</span>
              <div className="profit-bar" style={{ height: binBarHeight(bin.count, largest) }} />
              <span className="profit-bin-label">{bin.label}</span>
            </div>
          ))}
        </div>
      )}
      {history.ownDeals.length > 0 && (
        <div>
          <div className="profit-own-title">你自己做过的</div>
          {history.ownDeals.map((deal, i) => (
            <div key={i} className="own-deal">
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
