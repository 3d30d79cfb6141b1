// The lead card's small chart of recent deals: price and profit bars per
// deal, oldest on the left.

import { dealBars, type CardDeal } from './feedback';

// Each deal takes an equal share of the width, its date centred under its bars.
const PAIR = { display: 'flex', alignItems: 'flex-end', justifyContent: 'center', gap: '2px', flex: '1 1 0' } as const;
const BAR = { flex: 'none', width: '8px' } as const;
const DATE = { flex: '1 1 0', textAlign: 'center' } as const;

export function DealChart({ deals }: { deals: readonly CardDeal[] }) {
  const bars = dealBars(deals);
  return (
    <section className="stack">
      <h3 className="card-title">最近成交价与盈利</h3>
      <p className="meta">蓝柱是成交价，绿柱是盈利。横轴为成交日期。</p>
      {bars ? (
        <div className="deal-chart">
          <div className="bars">
            {bars.map((group, i) => (
              // Each deal is a pair of bars sharing one tooltip; the heights
              // are the data, so they (and the fixed bar width) are set here.
              <div key={i} className="bar-pair" title={group.tooltip} style={PAIR}>
                <div className="bar price" style={{ ...BAR, height: `${group.price}px` }} />
                <div className="bar profit" style={{ ...BAR, height: `${group.profit}px` }} />
              </div>
            ))}
          </div>
          <div className="dates">
            {bars.map((group, i) => (
              <span key={i} style={DATE}>
                {group.date}
              </span>
            ))}
          </div>
        </div>
      ) : (
        <p className="muted">暂无金额</p>
      )}
    </section>
  );
}
