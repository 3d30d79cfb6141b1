// One recommended driver inside the order detail.

import { formatMoney } from '../../frame/helpers';
import type { DriverRecommendation } from './model';
import { isMasked } from './reveal';

export interface DriverCardProps {
  driver: DriverRecommendation;
  /** The revealed number, else the record's own (possibly masked) phone. */
  number: string;
  busy: boolean;
  onShowNumber: () => void;
  onPick: () => void;
}

/** The service fee earned with a driver who already ran for this shipper, or empty. */
export function driverFeeText(driver: DriverRecommendation): string {
  const { feeMin, feeMax } = driver;
  if (!(driver.priorDealCount > 0) || feeMin === undefined || feeMax === undefined) return '';
  const fee = feeMin === feeMax ? formatMoney(feeMin) : `${formatMoney(feeMin)} – ${formatMoney(feeMax)}`;
  return `和他合作的服务费 ${fee}`;
}

export function DriverCard({ driver, number, busy, onShowNumber, onPick }: DriverCardProps) {
  const facts = [driver.plate, driver.vehicleLength, driver.route].filter((part) => part !== '').join(' · ');
  const fee = driverFeeText(driver);

  return (
    <article className="card stack driver-card">
      <div className="row">
        <strong>{driver.name || '司机'}</strong>
        {driver.priorDealCount > 0 && <span className="tag accent">{`合作 ${driver.priorDealCount} 单`}</span>}
      </div>
      <div className="phone-num">{number}</div>
      <p className="meta">{facts || '路线未知'}</p>
      {driver.reasons && <p className="hint-line accent">{driver.reasons}</p>}
      {fee && <p>{fee}</p>}
      <div className="row">
        {isMasked(number) && (
          <button type="button" className="btn small" disabled={busy} onClick={onShowNumber}>
            {busy ? '取号中…' : '显示号码'}
          </button>
        )}
        <button type="button" className="btn small primary" disabled={busy} onClick={onPick}>
          有空 · 选用
        </button>
      </div>
    </article>
  );
}
