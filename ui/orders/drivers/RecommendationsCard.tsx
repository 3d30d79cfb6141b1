// "推荐司机" in the order detail: the drivers the backend matches to a
// following order still looking for a truck, their numbers on demand, the
// pick that seeds the assignment dialog, and the export to a CSV file.
//
// What the card keeps (the list, the numbers revealed here, busy marks) lives
// while one order is shown. Revealed numbers also go to the page-wide cache,
// so the same driver recommended on a later order shows unmasked at once.

import { useEffect, useRef, useState } from 'react';
import { apiRequest, errorText, saveTextFile } from '../../frame/api';
import { nowMs } from '../../frame/clock';
import type { DriverSeed, NoticeTone } from '../detail';
import type { Order } from '../model';
import { recommendationsCsv } from './csv';
import { DriverCard } from './DriverCard';
import { exportFileName } from './exportFile';
import { driverKey, normalizeDriverRecommendations, type DriverRecommendation } from './model';
import { recommendationNumber } from './number';
import { driverNumberCache, isMasked } from './reveal';

export interface RecommendationsCardProps {
  order: Order;
  onPick: (seed: DriverSeed) => void;
  /** The orders view's notice banner. */
  onNotice: (text: string, tone: NoticeTone) => void;
}

export function RecommendationsCard(props: RecommendationsCardProps) {
  // Another order starts with an empty card; answers for the old one land nowhere.
  return <Recommendations key={props.order.id} {...props} />;
}

function Recommendations({ order, onPick, onNotice }: RecommendationsCardProps) {
  const orderId = order.id;
  const [drivers, setDrivers] = useState<DriverRecommendation[] | null>(null);
  const [numbers, setNumbers] = useState<ReadonlyMap<string, string>>(new Map());
  // The same numbers for code that runs on after a render (the export's walk).
  const numbersNow = useRef<Map<string, string>>(new Map());
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [exporting, setExporting] = useState(false);
  const [error, setError] = useState('');
  // False once this order is no longer shown: a late number is not picked or exported.
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    apiRequest('GET', `/orders/${orderId}/driver-recommendations`).then(
      (answer) => {
        if (!live) return;
        const list = normalizeDriverRecommendations(answer);
        const cached = driverNumberCache.pick(list.map(driverKey));
        numbersNow.current = cached;
        setNumbers(new Map(cached));
        setDrivers(list);
      },
      (e: unknown) => {
        if (!live) return;
        setError(errorText(e, '推荐加载失败'));
        setDrivers([]);
      },
    );
    return () => {
      live = false;
    };
  }, [orderId]);

  const knownNumber = (driver: DriverRecommendation): string | undefined => {
    const number = numbersNow.current.get(driverKey(driver));
    return number !== undefined && !isMasked(number) ? number : undefined;
  };

  const markBusy = (key: string, on: boolean) =>
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });

  /** Fetches the driver's number (busy meanwhile) and keeps it in the card. */
  const fetchNumber = async (driver: DriverRecommendation): Promise<string> => {
    const key = driverKey(driver);
    markBusy(key, true);
    try {
      const digits = await recommendationNumber(driver, orderId);
      numbersNow.current.set(key, digits);
      setNumbers(new Map(numbersNow.current));
      return digits;
    } finally {
      markBusy(key, false);
    }
  };

  const showNumber = async (driver: DriverRecommendation) => {
    if (knownNumber(driver)) return;
    setError('');
    try {
      await fetchNumber(driver);
    } catch (e) {
      if (shown.current) setError(errorText(e, '取号失败'));
    }
  };

  const pick = async (driver: DriverRecommendation) => {
    let phone = knownNumber(driver);
    if (phone === undefined) {
      try {
        phone = await fetchNumber(driver);
      } catch (e) {
        if (shown.current) onNotice(errorText(e, '取号失败'), 'bad');
        return;
      }
      if (!shown.current) return;
    }
    onPick({ phone, name: driver.name, plate: driver.plate });
  };

  const exportAll = async (list: DriverRecommendation[]) => {
    const failed = (text: string) => {
      setError(text);
      onNotice(text, 'bad');
      setExporting(false);
    };
    setExporting(true);
    setError('');
    // One driver after another: the first number that cannot be had ends the
    // export. The numbers are merged into the card once the walk ends, so a
    // long list is not redrawn after every reveal; every driver's buttons
    // stay disabled meanwhile.
    let walkError: unknown = null;
    for (const driver of list) {
      if (knownNumber(driver)) continue;
      try {
        numbersNow.current.set(driverKey(driver), await recommendationNumber(driver, orderId));
      } catch (e) {
        walkError = e;
        break;
      }
      if (!shown.current) return;
    }
    if (!shown.current) return;
    setNumbers(new Map(numbersNow.current));
    if (walkError !== null) {
      failed(errorText(walkError, '导出失败'));
      return;
    }
    const name = exportFileName(order, nowMs());
    let saved: unknown;
    try {
      saved = await saveTextFile(name, recommendationsCsv(list, numbersNow.current));
    } catch {
      // The host's text says what went wrong writing; the card says it its own way.
      failed('导出失败');
      return;
    }
    // A cancelled save dialog is no news.
    if (saved === true) onNotice(`已导出 ${list.length} 位司机`, 'ok');
    setExporting(false);
  };

  const prior = drivers?.filter((d) => d.priorDealCount > 0) ?? [];
  const others = drivers?.filter((d) => !(d.priorDealCount > 0)) ?? [];
  const card = (driver: DriverRecommendation) => {
    const key = driverKey(driver);
    return (
      <DriverCard
        key={`${key}#${drivers?.indexOf(driver)}`}
        driver={driver}
        number={numbers.get(key) ?? driver.phone}
        busy={exporting || busy.has(key)}
        onShowNumber={() => void showNumber(driver)}
        onPick={() => void pick(driver)}
      />
    );
  };

  return (
    <section className="card stack recommendations">
      <div className="row">
        <h3 className="card-title grow">推荐司机</h3>
        <button
          type="button"
          className="btn small"
          disabled={exporting || !drivers || drivers.length === 0}
          onClick={() => drivers && void exportAll(drivers)}
        >
          {exporting ? '导出中…' : '导出'}
        </button>
      </div>
      <p className="meta">按这票货的路线和车型给出。先联系确认有空，再选用。不用自己去司机库翻。</p>
      {error && <div className="banner bad">{error}</div>}
      {drivers === null && <p className="muted">正在匹配司机…</p>}
      {drivers?.length === 0 && !error && <p className="muted">暂无推荐，可以手动录入。</p>}
      {prior.length > 0 && (
        <div className="stack">
          <h4>以前给这位货主跑过</h4>
          {prior.map(card)}
        </div>
      )}
      {others.length > 0 && (
        <div className="stack">
          <h4>推荐司机</h4>
          {others.map(card)}
        </div>
      )}
    </section>
  );
}
