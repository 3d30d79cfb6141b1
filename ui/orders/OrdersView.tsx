// The orders view: tabs, filters and order cards on the left; the opened
// order or the picked approval on the right. The backend owns every order:
// after each action the view reloads from it. Loads are never cancelled, so
// each kind (list, detail) is numbered and only the latest answer applies;
// an older one would show another tab's orders or an earlier click's order.

import { revealNumber } from './drivers/reveal';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ComponentType,
} from 'react';
import { errorText } from '../frame/api';
import { copyText } from '../frame/clipboard';
import { keepUnchangedRows, usePaneTopForNewList, useProgressiveList } from '../frame/progressive';
import { nowMs, useClockWhen } from '../frame/clock';
import { FaultBoundary } from '../frame/FaultBoundary';
import { useViewCommands } from '../frame/viewCommands';
import { isEnter, StageHead } from '../frame/components';
import type { OrderFocus, OrdersViewProps as ShellOrdersViewProps } from '../frame/moduleViews';
import {
  acceptOrder,
  cancelCorrection,
  fetchOrder,
  fetchOrders,
  fetchPendingReviews,
  markOrder,
  shipperReveal,
} from './api';
import {
  ApprovalPane,
  CorrectionDialog,
  NoteDialog,
  OrderDetail,
  type NoticeTone,
  type OrderDetailSlots,
} from './detail';
import {
  buildOrdersQuery,
  callbackAhead,
  callbacksDue,
  DATE_CHOICES,
  focusTarget,
  greenChipLabel,
  greenChipShown,
  INITIAL_FILTERS,
  isSearchActive,
  stageChips,
  visibleOrders,
  visibleOrderTabs,
  type CardAction,
  type OrderFilters,
  type OrderTab,
  type StageFilter,
} from './listing';
import type { Order, OrderFollowUp, ReviewItem } from './model';
import { useOrderBusy } from './busy';
import { OrderCard } from './OrderCard';

export interface OrdersViewProps extends ShellOrdersViewProps {
  /** Pieces of the order detail that other areas provide; absent ones are hidden. */
  detailSlots?: OrderDetailSlots;
  /** The self-entered order dialog; "录入订单" is hidden without it. */
  entryDialog?: ComponentType<{ onClose: () => void; onCreated: (order: Order) => void }>;
}

interface Notice {
  text: string;
  tone: NoticeTone;
}

interface Detail {
  order: Order;
  followUps: OrderFollowUp[];
}

type Dialog = { kind: 'note'; order: Order } | { kind: 'correction'; order: Order } | { kind: 'entry' };

const MIN_PHONE_DIGITS = 7;

/**
 * The time the list's callback decisions (the "该回访" hints, chip and
 * filter) are taken at. The one-second clock runs while a planned contact is
 * still to come, so a callback that falls due shows within a second; between
 * the moments a decision changes the time is held still, so the memoised
 * cards are not drawn again each second.
 */
function useCallbackTime(orders: readonly Order[]): number {
  // A tick redraws the view only when another callback has fallen due.
  const now = useClockWhen((t) => callbacksDue(orders, t), callbackAhead(orders, nowMs()));
  const due = callbacksDue(orders, now);
  const [held, setHeld] = useState({ orders, due, at: now });
  if (held.orders !== orders || held.due !== due) {
    setHeld({ orders, due, at: now });
    return now;
  }
  return held.at;
}

const orderId = (order: Order) => order.id;

/** What a list load asked for; the text typed in the search fields counts once it is sent. */
function listQueryKey(f: OrderFilters): string {
  return JSON.stringify([f.tab, f.search, f.dest, f.dateChoice, f.customFrom, f.customTo, f.selfOnly]);
}

export function OrdersView({ session, focus, onFocusConsumed, detailSlots, entryDialog }: OrdersViewProps) {
  const [filters, setFilters] = useState<OrderFilters>(INITIAL_FILTERS);
  const [orders, setOrders] = useState<Order[]>([]);
  // The query the shown orders answer: the list's identity while it reloads.
  const [ordersQuery, setOrdersQuery] = useState('');
  const [reviews, setReviews] = useState<ReviewItem[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState<Notice | null>(null);
  const [greenOn, setGreenOn] = useState(false);
  const [stageFilter, setStageFilter] = useState<StageFilter>('');
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [detail, setDetail] = useState<Detail | null>(null);
  const [selectedReview, setSelectedReview] = useState<ReviewItem | null>(null);
  const { busy, whileBusy } = useOrderBusy();
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [seenFocus, setSeenFocus] = useState<OrderFocus | null>(null);

  function clearForTabChange() {
    setStageFilter('');
    setGreenOn(false);
    setSelectedId(null);
    setDetail(null);
    setSelectedReview(null);
    setNotice(null);
  }

  // A focus from the shell lands while rendering; its loads start in the effect below.
  if (focus !== null && focus !== seenFocus) {
    setSeenFocus(focus);
    const target = focusTarget(focus);
    if (target.tabChange) clearForTabChange();
    setFilters((f) => ({ ...f, tab: target.tab }));
    setLoading(true);
    setError('');
    if (target.orderId !== undefined) setSelectedId(target.orderId);
  }

  // What async continuations read: the state as last committed.
  const latest = useRef({ filters, selectedId, detail });
  useLayoutEffect(() => {
    latest.current = { filters, selectedId, detail };
  });

  const listSeq = useRef(0);
  const runList = useCallback((f: OrderFilters) => {
    const n = ++listSeq.current;
    const failed = (e: unknown) => {
      if (n !== listSeq.current) return;
      setError(errorText(e, '订单加载失败'));
      setLoading(false);
    };
    if (f.tab === 'reviews') {
      fetchPendingReviews().then((items) => {
        if (n !== listSeq.current) return;
        setReviews(items);
        setOrders([]);
        setLoading(false);
      }, failed);
    } else {
      fetchOrders(buildOrdersQuery(f, nowMs())).then((list) => {
        if (n !== listSeq.current) return;
        setOrders((shown) => keepUnchangedRows(shown, list, orderId));
        setOrdersQuery(listQueryKey(f));
        setReviews([]);
        setLoading(false);
      }, failed);
    }
  }, []);

  const detailSeq = useRef(0);
  const runDetail = useCallback((id: number): Promise<void> => {
    const n = ++detailSeq.current;
    // A failed load keeps the order shown before, and its card highlighted.
    const failed = (text: string) => {
      setError(text);
      const shownId = latest.current.detail?.order.id ?? null;
      setSelectedId((current) => (current === id ? shownId : current));
    };
    return fetchOrder(id).then(
      ({ order, followUps }) => {
        if (n !== detailSeq.current) return;
        if (order) setDetail({ order, followUps });
        else failed('订单不存在');
      },
      (e: unknown) => {
        if (n === detailSeq.current) failed(errorText(e, '订单不存在'));
      },
    );
  }, []);

  // First load, and the loads of each new focus; the focus is then handed back.
  const loadedFocus = useRef<OrderFocus | null | undefined>(undefined);
  useEffect(() => {
    const first = loadedFocus.current === undefined;
    if (!first && (focus === null || focus === loadedFocus.current)) return;
    loadedFocus.current = focus;
    runList(latest.current.filters);
    if (focus === null) return;
    const target = focusTarget(focus);
    if (target.orderId !== undefined) void runDetail(target.orderId);
    onFocusConsumed();
  }, [focus, onFocusConsumed, runList, runDetail]);

  function reloadList(f: OrderFilters = latest.current.filters) {
    setLoading(true);
    setError('');
    runList(f);
  }

  useViewCommands({ reload: () => reloadList(), create: entryDialog && (() => setDialog({ kind: 'entry' })) });

  function afterAction(orderId: number) {
    reloadList();
    if (latest.current.selectedId === orderId) void runDetail(orderId);
  }

  function openOrder(id: number) {
    setNotice(null);
    setSelectedId(id);
    void runDetail(id);
  }

  function selectTab(tab: OrderTab) {
    if (tab === filters.tab) return;
    // An order still loading belongs to the tab being left.
    detailSeq.current++;
    clearForTabChange();
    const next = { ...filters, tab };
    setFilters(next);
    reloadList(next);
  }

  function changeFilters(change: Partial<OrderFilters>, load: boolean) {
    const next = { ...filters, ...change };
    setFilters(next);
    if (load) reloadList(next);
  }

  async function runAction(order: Order, name: string, fallback: string, job: () => Promise<void>) {
    try {
      await whileBusy(order.id, name, job);
    } catch (e) {
      setNotice({ text: errorText(e, fallback), tone: 'bad' });
    }
  }

  // The accept notice stays through the switch to "跟单中", the opening of
  // the accepted order and the reloads: it is what the user came to see.
  async function accept(order: Order) {
    setNotice(null);
    await runAction(order, 'accept', '接单失败', async () => {
      const accepted = await acceptOrder(order.id);
      setNotice({ text: '已接单', tone: 'ok' });
      const next: OrderFilters = { ...latest.current.filters, tab: 'following' };
      setFilters(next);
      setStageFilter('');
      setGreenOn(false);
      setSelectedReview(null);
      reloadList(next);
      const id = accepted?.id ?? order.id;
      setSelectedId(id);
      void runDetail(id);
    });
  }

  function toggleMark(order: Order, kind: 'pinned' | 'locked') {
    const on = !order[kind];
    const texts = kind === 'pinned' ? ['已置顶', '已取消置顶'] : ['已锁单', '已解锁'];
    void runAction(order, kind === 'pinned' ? 'pin' : 'lock', '操作失败', async () => {
      await markOrder(order.id, kind === 'pinned' ? { pinned: on } : { locked: on });
      setNotice({ text: on ? texts[0]! : texts[1]!, tone: 'ok' });
      afterAction(order.id);
    });
  }

  function callShipper(order: Order) {
    void runAction(order, 'call', '取号失败', async () => {
      const digits = await revealNumber(shipperReveal(order, 'dial'));
      if (digits.length < MIN_PHONE_DIGITS) throw new Error('没有号码');
      await copyText(digits).catch(() => {
        throw new Error('取号失败');
      });
      setNotice({ text: '已复制', tone: 'ok' });
    });
  }

  function withdrawCorrection(order: Order) {
    void runAction(order, 'cancelCorrection', '撤回失败', async () => {
      await cancelCorrection(order.id);
      setNotice({ text: '已撤回纠错', tone: 'ok' });
      afterAction(order.id);
    });
  }

  function handleCardAction(order: Order, action: CardAction) {
    switch (action) {
      case 'accept':
        void accept(order);
        break;
      case 'pin':
        toggleMark(order, 'pinned');
        break;
      case 'lock':
        toggleMark(order, 'locked');
        break;
      case 'call':
        callShipper(order);
        break;
      case 'cancelCorrection':
        withdrawCorrection(order);
        break;
      case 'note':
        setDialog({ kind: 'note', order });
        break;
      case 'correction':
        setDialog({ kind: 'correction', order });
        break;
    }
  }

  // Cards are memoised: hand them callbacks that never change.
  const handlers = useRef({ handleCardAction, openOrder });
  useLayoutEffect(() => {
    handlers.current = { handleCardAction, openOrder };
  });
  const onCardAction = useCallback((order: Order, action: CardAction) => {
    handlers.current.handleCardAction(order, action);
  }, []);
  const onCardOpen = useCallback((order: Order) => {
    handlers.current.openOrder(order.id);
  }, []);

  const onReviews = filters.tab === 'reviews';
  const searchActive = isSearchActive(filters.search, filters.dest);
  const mode = useMemo(
    () => ({ tab: filters.tab, searchActive, greenOn, stageFilter }),
    [filters.tab, searchActive, greenOn, stageFilter],
  );
  const callbackNow = useCallbackTime(orders);
  const shown = useMemo(() => visibleOrders(orders, mode, callbackNow), [orders, mode, callbackNow]);
  // Another query, filter or chip is another list, and starts from the top;
  // the same list reloaded after an action keeps its cards and the pane its place.
  const listKey = `${ordersQuery}|${searchActive}|${greenOn}|${stageFilter}`;
  const drawn = useProgressiveList(shown, listKey);
  const listPane = useRef<HTMLElement>(null);
  usePaneTopForNewList(listPane, listKey);
  const chips = useMemo(() => stageChips(orders, callbackNow), [orders, callbackNow]);
  // Cards are told only whether their own callback is due: a reload, which
  // moves the decision time on, leaves every card whose answer is the same alone.
  const dueIds = useMemo(() => new Set(callbacksDue(orders, callbackNow).split(' ')), [orders, callbackNow]);
  const shownDetail = detail && detail.order.id === selectedId ? detail : null;
  const EntryDialog = entryDialog;

  let list;
  if (onReviews ? reviews.length === 0 : shown.length === 0) {
    let text = onReviews ? '没有待审批' : '没有符合条件的订单';
    if (loading) text = '正在加载';
    list = <div className="empty">{text}</div>;
  } else if (onReviews) {
    list = (
      <div className="stack order-list">
        {reviews.map((item) => (
          <button
            key={item.id}
            type="button"
            className={item.id === selectedReview?.id ? 'row-card pick active' : 'row-card pick'}
            aria-pressed={item.id === selectedReview?.id}
            onClick={() => setSelectedReview(item)}
          >
            <div className="order-card-head">
              <div className="card-title grow">{item.orderNo || `审批 #${item.id}`}</div>
              <span className="tag warn">{item.reviewType === 'deal' ? '成交' : '纠错'}</span>
            </div>
            <div className="meta">{`${item.employeeName} · ${item.shipperName}`}</div>
            <div className="meta">{item.summary || item.invalidReasonLabel}</div>
          </button>
        ))}
      </div>
    );
  } else {
    list = (
      <div className="stack order-list">
        {drawn.map((order) => (
          <OrderCard
            key={order.id}
            order={order}
            active={order.id === selectedId}
            busy={busy.get(order.id)}
            callbackDue={dueIds.has(String(order.id))}
            onOpen={onCardOpen}
            onAction={onCardAction}
          />
        ))}
      </div>
    );
  }

  let pane;
  if (onReviews) {
    pane = selectedReview ? (
      <ApprovalPane
        key={selectedReview.id}
        item={selectedReview}
        onDecided={() => {
          setSelectedReview(null);
          reloadList();
        }}
        onNotice={(text, tone) => setNotice({ text, tone })}
      />
    ) : (
      <div className="empty">从左侧选择一条审批</div>
    );
  } else if (shownDetail) {
    const id = shownDetail.order.id;
    pane = (
      <OrderDetail
        order={shownDetail.order}
        followUps={shownDetail.followUps}
        busy={busy.get(id) ?? ''}
        whileBusy={(action, job) => whileBusy(id, action, job)}
        onAccept={() => accept(shownDetail.order)}
        onChanged={() => {
          void runDetail(id).then(() => reloadList());
        }}
        onNotice={(text, tone) => setNotice({ text, tone })}
        slots={detailSlots}
      />
    );
  } else if (selectedId !== null) {
    pane = <div className="empty">正在加载</div>;
  } else {
    pane = <div className="empty">从左侧选择一张订单</div>;
  }

  return (
    <div className="orders-view">
      <StageHead
        title="订单"
        actions={
          <>
            <button type="button" className="btn small" onClick={() => reloadList(filters)}>
              {loading ? '刷新中…' : '刷新'}
            </button>
            {EntryDialog && (
              <button type="button" className="btn primary small" onClick={() => setDialog({ kind: 'entry' })}>
                录入订单
              </button>
            )}
          </>
        }
      />
      {(error || notice) && (
        <div className="orders-banners">
          {error && <div className="banner bad">{error}</div>}
          {notice && <div className={`banner ${notice.tone}`}>{notice.text}</div>}
        </div>
      )}
      <div className="split">
        <section ref={listPane} className="pane orders-list-pane">
          <div className="tabs">
            {visibleOrderTabs(session.isManager).map((t) => (
              <button
                key={t.key}
                type="button"
                className={t.key === filters.tab ? 'on' : undefined}
                aria-pressed={t.key === filters.tab}
                onClick={() => selectTab(t.key)}
              >
                {t.label}
              </button>
            ))}
          </div>
          {!onReviews && (
            <div className="order-filters">
              <div className="order-search">
                <input
                  type="search"
                  placeholder="客户、单号、电话"
                  value={filters.search}
                  onChange={(e) => changeFilters({ search: e.target.value }, false)}
                  onKeyDown={(e) => {
                    if (isEnter(e)) reloadList(filters);
                  }}
                />
                <input
                  type="search"
                  placeholder="目的地"
                  value={filters.dest}
                  onChange={(e) => changeFilters({ dest: e.target.value }, false)}
                  onKeyDown={(e) => {
                    if (isEnter(e)) reloadList(filters);
                  }}
                />
              </div>
              <div className="row">
                {greenChipShown(orders, mode) && (
                  <button
                    type="button"
                    className={greenOn ? 'btn small green on' : 'btn small green'}
                    aria-pressed={greenOn}
                    onClick={() => {
                      setGreenOn(!greenOn);
                      setStageFilter('');
                    }}
                  >
                    {greenChipLabel(orders)}
                  </button>
                )}
                <button
                  type="button"
                  className={filters.selfOnly ? 'btn small on' : 'btn small'}
                  aria-pressed={filters.selfOnly}
                  onClick={() => changeFilters({ selfOnly: !filters.selfOnly }, true)}
                >
                  自录
                </button>
                {DATE_CHOICES.map((c) => (
                  <button
                    key={c.key}
                    type="button"
                    className={c.key === filters.dateChoice ? 'btn small on' : 'btn small'}
                    aria-pressed={c.key === filters.dateChoice}
                    onClick={() => {
                      if (c.key !== filters.dateChoice) changeFilters({ dateChoice: c.key }, true);
                    }}
                  >
                    {c.label}
                  </button>
                ))}
              </div>
              {filters.dateChoice === 'custom' && (
                <div className="order-dates">
                  <input
                    type="date"
                    aria-label="开始日期"
                    value={filters.customFrom}
                    onChange={(e) => changeFilters({ customFrom: e.target.value }, true)}
                  />
                  <input
                    type="date"
                    aria-label="结束日期"
                    value={filters.customTo}
                    onChange={(e) => changeFilters({ customTo: e.target.value }, true)}
                  />
                </div>
              )}
            </div>
          )}
          {filters.tab === 'following' && (
            <div className="tabs stage-chips">
              {chips.map((chip) => {
                const on = !greenOn && chip.key === stageFilter;
                return (
                  <button
                    key={chip.key || 'all'}
                    type="button"
                    className={on ? 'on' : undefined}
                    aria-pressed={on}
                    onClick={() => {
                      setStageFilter(chip.key);
                      setGreenOn(false);
                    }}
                  >
                    {chip.label}
                  </button>
                );
              })}
            </div>
          )}
          {list}
        </section>
        <section className="pane orders-detail-pane">{pane}</section>
      </div>
      {dialog && (
        // A dialog that fails while drawn is given up; the list and the order stay.
        <FaultBoundary key={dialog.kind} onClose={() => setDialog(null)}>
          {dialog.kind === 'note' && (
            <NoteDialog
              order={dialog.order}
              onClose={() => setDialog(null)}
              onSaved={() => {
                const id = dialog.order.id;
                setDialog(null);
                setNotice({ text: '备注已保存', tone: 'ok' });
                afterAction(id);
              }}
            />
          )}
          {dialog.kind === 'correction' && (
            <CorrectionDialog
              order={dialog.order}
              initialReason="phone_unreachable"
              onClose={() => setDialog(null)}
              onSubmitted={() => {
                const id = dialog.order.id;
                setDialog(null);
                afterAction(id);
              }}
            />
          )}
          {dialog.kind === 'entry' && EntryDialog && (
            <EntryDialog
              onClose={() => setDialog(null)}
              onCreated={(order) => {
                setDialog(null);
                clearForTabChange();
                const next: OrderFilters = { ...latest.current.filters, tab: 'following' };
                setFilters(next);
                reloadList(next);
                setSelectedId(order.id);
                void runDetail(order.id);
              }}
            />
          )}
        </FaultBoundary>
      )}
    </div>
  );
}
