// The claim feed: the employee claims new loads at the backend's pace and
// sees the orders in hand. Shown by the workbench as a screen of its own
// (with a back button) and embedded in the leads view (without a head).

import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../frame/api';
import { keepUnchangedRows, useProgressiveList } from '../frame/progressive';
import { nowMs, useClockWhen } from '../frame/clock';
import { StageHead } from '../frame/components';
import { claimLoads, fetchClaimWait, fetchOrders } from './api';
import {
  claimLabel,
  claimWaiting,
  FEED_TABS,
  feedPartyLine,
  nextClaimAt,
  routeText,
  waitAfterClaim,
  type FeedTab,
} from './listing';
import type { Order } from './model';

export interface ClaimFeedProps {
  onOpenOrder: (orderId: number) => void;
  /** Given when the feed is a screen of its own: shows the head "实时货源" with "返回". */
  onBack?: () => void;
}

const MINUTE_MS = 60_000;

// The only part of the feed that follows the clock, and only when its label
// changes (once a minute at most): a tick never redraws the rows.
function ClaimButton({ next, claiming, onClaim }: { next: number; claiming: boolean; onClaim: () => void }) {
  const now = useClockWhen((t) => claimLabel(next, claiming, t));
  return (
    <button
      type="button"
      className="btn primary small"
      disabled={claiming || claimWaiting(next, now)}
      onClick={onClaim}
    >
      {claimLabel(next, claiming, now)}
    </button>
  );
}

const orderId = (order: Order) => order.id;

const FeedRows = memo(function FeedRows({
  orders,
  tab,
  onOpenOrder,
}: {
  orders: Order[];
  /** The tab the orders were loaded for: a reload of it keeps the rows drawn. */
  tab: FeedTab;
  onOpenOrder: (orderId: number) => void;
}) {
  const drawn = useProgressiveList(orders, tab);
  return (
    <div className="stack feed-rows">
      {drawn.map((order) => (
        <button key={order.id} type="button" className="row-card pick" onClick={() => onOpenOrder(order.id)}>
          <div className="order-card-head">
            <div className="card-title grow">{routeText(order)}</div>
            <span className="tag">{order.statusLabel}</span>
          </div>
          <div className="meta">{feedPartyLine(order)}</div>
        </button>
      ))}
    </div>
  );
});

export function ClaimFeed({ onOpenOrder, onBack }: ClaimFeedProps) {
  const [tab, setTab] = useState<FeedTab>('following');
  const [orders, setOrders] = useState<Order[]>([]);
  const [ordersTab, setOrdersTab] = useState<FeedTab>('following');
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [next, setNext] = useState(0);
  const [claiming, setClaiming] = useState(false);
  const tabRef = useRef<FeedTab>('following');
  // Only the latest list answer and the latest word on the wait apply.
  const listSeq = useRef(0);
  const waitSeq = useRef(0);

  const runList = useCallback((t: FeedTab) => {
    const n = ++listSeq.current;
    fetchOrders({ tab: t }).then(
      (list) => {
        if (n !== listSeq.current) return;
        setOrders((shown) => keepUnchangedRows(shown, list, orderId));
        setOrdersTab(t);
        setLoading(false);
      },
      (e: unknown) => {
        if (n !== listSeq.current) return;
        setError(errorText(e, '加载失败'));
        setLoading(false);
      },
    );
  }, []);

  const learnWait = useCallback(() => {
    const n = ++waitSeq.current;
    fetchClaimWait().then(
      (minutes) => {
        if (n === waitSeq.current) setNext(nextClaimAt(minutes, nowMs()));
      },
      () => {
        // Without an answer the button stays as it is; the backend still paces claims.
      },
    );
  }, []);

  useEffect(() => {
    runList('following');
    learnWait();
  }, [runList, learnWait]);

  function reload(t: FeedTab) {
    setLoading(true);
    setError('');
    runList(t);
  }

  function selectTab(t: FeedTab) {
    if (t === tabRef.current) return;
    tabRef.current = t;
    setTab(t);
    reload(t);
  }

  async function claim() {
    setClaiming(true);
    setError('');
    setNotice('');
    try {
      const answer = await claimLoads();
      waitSeq.current++;
      setNotice(answer.message || '已领到新货源');
      setNext(nowMs() + waitAfterClaim(answer.waitMinutes) * MINUTE_MS);
      reload(tabRef.current);
    } catch (e) {
      setError(errorText(e, '领取失败'));
      learnWait();
    } finally {
      setClaiming(false);
    }
  }

  let list;
  if (orders.length > 0) list = <FeedRows orders={orders} tab={ordersTab} onOpenOrder={onOpenOrder} />;
  else if (loading) list = <div className="empty">加载中…</div>;
  else list = <div className="empty">还没有货源，点右上角更新货源领取</div>;

  return (
    <div className="claim-feed">
      {onBack && <StageHead title="实时货源" onBack={onBack} />}
      <div className="feed-body">
        <div className="feed-bar">
          <div className="tabs grow">
            {FEED_TABS.map((t) => (
              <button
                key={t.key}
                type="button"
                className={t.key === tab ? 'on' : undefined}
                aria-pressed={t.key === tab}
                onClick={() => selectTab(t.key)}
              >
                {t.label}
              </button>
            ))}
          </div>
          <ClaimButton next={next} claiming={claiming} onClaim={claim} />
        </div>
        {error && <div className="banner bad">{error}</div>}
        {notice && <div className="banner ok">{notice}</div>}
        {list}
      </div>
    </div>
  );
}
