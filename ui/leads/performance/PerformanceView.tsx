// The performance page ("业绩"): deals and service fees today and this
// month, the open workload and the recent reviewed deals, each leading to
// its order. Loads once when opened.

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead, StatTile } from '../../frame/components';
import { formatMoney } from '../../frame/helpers';
import '../../style/performance.css';
import { fetchPerformance } from './api';
import { dealMeta, dealTitle, workloadLine, type Performance } from './model';

export interface PerformanceViewProps {
  onBack: () => void;
  onOpenOrder: (orderId: number) => void;
  /** The manual deal form ("录业绩"); without it the button is not shown. */
  onManualDeal?: () => void;
}

export function PerformanceView({ onBack, onOpenOrder, onManualDeal }: PerformanceViewProps) {
  const [perf, setPerf] = useState<Performance>();
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    fetchPerformance().then(
      (next) => {
        if (alive) setPerf(next);
      },
      (e: unknown) => {
        if (alive) setError(errorText(e, '加载失败'));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <div className="perf-page">
      <StageHead
        title="业绩"
        onBack={onBack}
        actions={
          onManualDeal && (
            <button type="button" className="btn small" onClick={onManualDeal}>
              录业绩
            </button>
          )
        }
      />
      <div className="stage-body stack">
        {error && <div className="banner bad">{error}</div>}
        <div className="stat-grid">
          <StatTile label="今日成交" value={perf?.today.dealCount} />
          <StatTile label="今日服务费" value={perf && formatMoney(perf.today.serviceFee)} />
          <StatTile label="本月成交" value={perf?.month.dealCount} />
          <StatTile label="本月服务费" value={perf && formatMoney(perf.month.serviceFee)} />
        </div>
        <div className="meta">{workloadLine(perf)}</div>
        <h2 className="card-title">最近成交</h2>
        <div className="stack perf-deals">
          {perf?.recentDeals.map((deal, i) => (
            <button
              // An order may have had more than one deal.
              key={`${deal.orderId}-${i}`}
              type="button"
              className="row-card pick perf-deal"
              onClick={() => onOpenOrder(deal.orderId)}
            >
              <span className="row">
                <span className="card-title grow">{dealTitle(deal)}</span>
                <span className="perf-fee">{formatMoney(deal.serviceFee)}</span>
              </span>
              <span className="meta">{dealMeta(deal)}</span>
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
