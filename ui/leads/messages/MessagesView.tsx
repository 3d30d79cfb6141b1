// The message center: notifications, announcements and call logs, each tab
// with its list on the left and the selected record on the right.
//
// A tab keeps its last list while it loads again, so coming back to it shows
// rows at once. Loads are never cancelled: each takes a number and only the
// latest may change what shows, so a slow answer of a scope switched away
// from (and back to) never replaces a newer one. Marks, deletes and hides
// change the loaded list in place; their banners are dropped once the
// employee has moved to another tab or scope.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../frame/api';
import { copyText } from '../../frame/clipboard';
import { StageHead } from '../../frame/components';
import type { MessagesViewProps } from '../../frame/moduleViews';
import { usePaneTopForNewList, useProgressiveList } from '../../frame/progressive';
import {
  clearNotifications,
  deleteNotification,
  fetchCallLogs,
  fetchNotices,
  fetchNotifications,
  fetchWorkPhone,
  hideNotice,
  markAllNotificationsRead,
  markNoticeRead,
  markNotificationRead,
  redialCall,
  saveWorkPhone,
} from './api';
import { CallDetail, NoticeDetail, NotificationDetail } from './details';
import {
  callScopeSent,
  emptyListText,
  LOADING_TEXT,
  MIN_DIAL_DIGITS,
  noSelectionText,
  PARTY_FILTERS,
  SCOPE_TABS,
  TABS,
  visibleCalls,
  type CallAction,
  type CallScope,
  type MessageTab,
  type NotificationAction,
  type PartyFilter,
} from './listing';
import { phoneDigits, type CallLog, type Notice, type NotificationItem } from './model';
import { CallRow, NoticeRow, NotificationRow } from './rows';

export type { MessagesViewProps };

const NOTHING: readonly never[] = [];

interface Target {
  tab: MessageTab;
  scope: CallScope;
}

export function MessagesView({ isManager, onOpenOrder, onOpenReviews, onOpenLeads }: MessagesViewProps) {
  const [target, setTarget] = useState<Target>({ tab: 'inbox', scope: 'mine' });
  const [party, setParty] = useState<PartyFilter>('');
  const [inbox, setInbox] = useState<readonly NotificationItem[]>(NOTHING);
  const [announce, setAnnounce] = useState<readonly Notice[]>(NOTHING);
  const [calls, setCalls] = useState<readonly CallLog[]>([]);
  const [loading, setLoading] = useState(true);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [workPhone, setWorkPhone] = useState('');
  const [phoneBusy, setPhoneBusy] = useState(false);
  const [headBusy, setHeadBusy] = useState(false);
  // Keys "tab:id" of the records whose action runs.
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');

  // Raised by every load; an action's banner shows only while it is unchanged.
  const seq = useRef(0);
  const marking = useRef(new Set<string>());
  const targetRef = useRef(target);
  // The employee has typed in the work-phone field: a load no longer fills it.
  const phoneTyped = useRef(false);

  const load = useCallback((t: Target) => {
    const n = ++seq.current;
    const current = () => n === seq.current;
    const failed = (e: unknown) => {
      if (current()) setError(errorText(e, '加载失败'));
    };
    const settle = () => {
      if (current()) setLoading(false);
    };
    if (t.tab === 'inbox') {
      fetchNotifications()
        .then((items) => {
          if (current()) setInbox(items);
        }, failed)
        .finally(settle);
    } else if (t.tab === 'announce') {
      fetchNotices()
        .then((items) => {
          if (current()) setAnnounce(items);
        }, failed)
        .finally(settle);
    } else {
      // The two come together; each shows what it got, the first failure its message.
      const logs = fetchCallLogs(t.scope).then((items) => {
        if (current()) setCalls(items);
      });
      const phone = fetchWorkPhone().then((digits) => {
        if (current() && !phoneTyped.current) setWorkPhone(digits);
      });
      void Promise.allSettled([logs, phone]).then((outcomes) => {
        const failure = outcomes.find((o) => o.status === 'rejected');
        if (failure) failed(failure.reason);
        settle();
      });
    }
  }, []);

  // The first load.
  useEffect(() => {
    load(targetRef.current);
  }, [load]);

  function navigate(change: Partial<Target>) {
    const next = { ...targetRef.current, ...change };
    if (next.tab === targetRef.current.tab && next.scope === targetRef.current.scope) return;
    // Another scope's calls are other people's: the old list must not stand in for them.
    if (next.scope !== targetRef.current.scope) setCalls([]);
    targetRef.current = next;
    setTarget(next);
    setError('');
    setSuccess('');
    setSelectedId(null);
    setLoading(true);
    load({ tab: next.tab, scope: callScopeSent(isManager, next.scope) });
  }

  const markBusy = useCallback((key: string, on: boolean) => {
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });
  }, []);

  /**
   * Runs an action of the current tab: banners cleared, the record busy, and
   * on failure the message (or the fallback) while the employee is still
   * where the action started.
   */
  const runAction = useCallback(
    async (key: string, fallback: string, action: (stillHere: () => boolean) => Promise<void>) => {
      const n = seq.current;
      const stillHere = () => n === seq.current;
      setError('');
      setSuccess('');
      markBusy(key, true);
      try {
        await action(stillHere);
      } catch (e) {
        if (stillHere()) setError(errorText(e, fallback));
      } finally {
        markBusy(key, false);
      }
    },
    [markBusy],
  );

  /** Marks a record read once at a time; a failure leaves the list as it was. */
  const markOnce = useCallback((key: string, mark: () => Promise<void>, apply: () => void) => {
    if (marking.current.has(key)) return;
    marking.current.add(key);
    const n = seq.current;
    mark().then(apply, (e: unknown) => {
      if (n === seq.current) setError(errorText(e, '操作失败'));
    }).finally(() => marking.current.delete(key));
  }, []);

  // ------------------------------------------------------- notifications

  const selectNotification = useCallback(
    (item: NotificationItem) => {
      setSelectedId(item.id);
      if (item.isRead) return;
      markOnce(
        `inbox:${item.id}`,
        () => markNotificationRead(item.id),
        () => setInbox((l) => l.map((x) => (x.id === item.id ? { ...x, isRead: true } : x))),
      );
    },
    [markOnce],
  );

  const removeNotification = useCallback(
    (item: NotificationItem) => {
      void runAction(`inbox:${item.id}`, '删除失败', async (stillHere) => {
        await deleteNotification(item.id);
        setInbox((l) => l.filter((x) => x.id !== item.id));
        if (stillHere()) setSelectedId((id) => (id === item.id ? null : id));
      });
    },
    [runAction],
  );

  async function runHeadAction(action: () => Promise<void>, apply: (stillHere: boolean) => void) {
    const n = seq.current;
    setError('');
    setSuccess('');
    setHeadBusy(true);
    try {
      await action();
      apply(n === seq.current);
    } catch (e) {
      if (n === seq.current) setError(errorText(e, '操作失败'));
    } finally {
      setHeadBusy(false);
    }
  }

  function readAll() {
    void runHeadAction(markAllNotificationsRead, () =>
      setInbox((l) => l.map((x) => (x.isRead ? x : { ...x, isRead: true }))),
    );
  }

  function clearAll() {
    void runHeadAction(clearNotifications, (stillHere) => {
      setInbox(NOTHING);
      if (stillHere) setSelectedId(null);
    });
  }

  function followNotification(item: NotificationItem, action: NotificationAction) {
    if (action === 'openOrder') onOpenOrder(item.refId);
    else if (action === 'openReviews') onOpenReviews();
    else onOpenLeads('a');
  }

  // ------------------------------------------------------- announcements

  const selectNotice = useCallback(
    (notice: Notice) => {
      setSelectedId(notice.id);
      if (notice.seen) return;
      markOnce(
        `announce:${notice.id}`,
        () => markNoticeRead(notice.id),
        () => setAnnounce((l) => l.map((x) => (x.id === notice.id ? { ...x, seen: true } : x))),
      );
    },
    [markOnce],
  );

  function hide(notice: Notice) {
    void runAction(`announce:${notice.id}`, '隐藏失败', async (stillHere) => {
      await hideNotice(notice.id);
      setAnnounce((l) => l.filter((x) => x.id !== notice.id));
      if (stillHere()) setSelectedId((id) => (id === notice.id ? null : id));
    });
  }

  // --------------------------------------------------------------- calls

  const selectCall = useCallback((call: CallLog) => setSelectedId(call.id), []);

  function callAction(call: CallLog, action: CallAction) {
    if (action === 'openOrder') {
      onOpenOrder(call.orderId);
      return;
    }
    void runAction(`calls:${call.id}`, '回拨失败', async (stillHere) => {
      const digits = await redialCall(call.id);
      if (digits.length < MIN_DIAL_DIGITS) throw new Error('没有可回拨的号码');
      await copyText(digits).catch(() => {
        throw new Error('回拨失败');
      });
      if (stillHere()) setSuccess(`已复制 ${digits}`);
    });
  }

  async function savePhone() {
    const sent = phoneDigits(workPhone);
    const n = seq.current;
    setError('');
    setSuccess('');
    setPhoneBusy(true);
    try {
      const kept = await saveWorkPhone(sent);
      if (n !== seq.current) return;
      phoneTyped.current = false;
      setWorkPhone(kept || sent);
      setSuccess('工作手机已保存');
    } catch (e) {
      if (n === seq.current) setError(errorText(e, '保存失败'));
    } finally {
      setPhoneBusy(false);
    }
  }

  // ---------------------------------------------------------------- view

  const { tab } = target;
  const shownCalls = useMemo(() => visibleCalls(calls, party), [calls, party]);
  let listed: readonly unknown[] = shownCalls;
  if (tab === 'inbox') listed = inbox;
  else if (tab === 'announce') listed = announce;
  // Rows are drawn a screenful first as each list arrives. A mark, a delete
  // or the list's own reload keeps what is drawn and the pane where it is;
  // another tab, scope or party starts from the top.
  const listKey = tab === 'calls' ? `calls|${target.scope}|${party}` : tab;
  const drawnCount = useProgressiveList(listed, listKey).length;
  const drawn = <T,>(items: readonly T[]): readonly T[] =>
    drawnCount >= items.length ? items : items.slice(0, drawnCount);
  const listPane = useRef<HTMLElement>(null);
  usePaneTopForNewList(listPane, listKey);

  let rows;
  let detail;
  let loadedCount;
  if (tab === 'inbox') {
    loadedCount = inbox.length;
    rows = drawn(inbox).map((item) => (
      <NotificationRow
        key={item.id}
        item={item}
        active={item.id === selectedId}
        busy={busy.has(`inbox:${item.id}`)}
        onSelect={selectNotification}
        onDelete={removeNotification}
      />
    ));
    const selected = inbox.find((x) => x.id === selectedId);
    detail = selected && (
      <NotificationDetail
        item={selected}
        busy={busy.has(`inbox:${selected.id}`)}
        onAction={followNotification}
        onDelete={removeNotification}
      />
    );
  } else if (tab === 'announce') {
    loadedCount = announce.length;
    rows = drawn(announce).map((notice) => (
      <NoticeRow key={notice.id} notice={notice} active={notice.id === selectedId} onSelect={selectNotice} />
    ));
    const selected = announce.find((x) => x.id === selectedId);
    detail = selected && (
      <NoticeDetail notice={selected} busy={busy.has(`announce:${selected.id}`)} onHide={hide} />
    );
  } else {
    loadedCount = calls.length;
    rows = drawn(shownCalls).map((call) => (
      <CallRow key={call.id} call={call} active={call.id === selectedId} onSelect={selectCall} />
    ));
    const selected = shownCalls.find((x) => x.id === selectedId);
    detail = selected && (
      <CallDetail call={selected} busy={busy.has(`calls:${selected.id}`)} onAction={callAction} />
    );
  }

  let list;
  if (rows.length > 0) list = <div className="stack message-list">{rows}</div>;
  else list = <div className="empty">{loading && loadedCount === 0 ? LOADING_TEXT : emptyListText(tab)}</div>;

  const headActions = tab === 'inbox' && (
    <>
      <button type="button" className="btn small" disabled={headBusy} onClick={readAll}>
        全部已读
      </button>
      <button type="button" className="btn small" disabled={headBusy} onClick={clearAll}>
        清空
      </button>
    </>
  );

  return (
    <div className="messages-view">
      <StageHead title="消息" actions={headActions} />
      <div className="messages-head">
        <div className="tabs">
          {TABS.map((t) => (
            <button
              key={t.tab}
              type="button"
              className={t.tab === tab ? 'on' : undefined}
              aria-pressed={t.tab === tab}
              onClick={() => navigate({ tab: t.tab })}
            >
              {t.label}
            </button>
          ))}
        </div>
        {error && <div className="banner bad">{error}</div>}
        {success && <div className="banner ok">{success}</div>}
      </div>
      <div className="split wide-list">
        <section ref={listPane} className="pane stack">
          {tab === 'calls' && (
            <>
              <form
                className="row message-phone"
                onSubmit={(event) => {
                  event.preventDefault();
                  void savePhone();
                }}
              >
                <label className="field grow">
                  工作手机
                  <input
                    type="tel"
                    inputMode="tel"
                    placeholder="登记用来核对是谁在联系客户"
                    value={workPhone}
                    onChange={(e) => {
                      phoneTyped.current = true;
                      setWorkPhone(phoneDigits(e.target.value));
                    }}
                  />
                </label>
                <button type="submit" className="btn small" disabled={phoneBusy}>
                  保存号码
                </button>
              </form>
              <div className="tabs">
                {isManager &&
                  SCOPE_TABS.map((s) => (
                    <button
                      key={s.scope}
                      type="button"
                      className={s.scope === target.scope ? 'on' : undefined}
                      aria-pressed={s.scope === target.scope}
                      onClick={() => navigate({ scope: s.scope })}
                    >
                      {s.label}
                    </button>
                  ))}
                {PARTY_FILTERS.map((p) => (
                  <button
                    key={p.party || 'all'}
                    type="button"
                    className={p.party === party ? 'on' : undefined}
                    aria-pressed={p.party === party}
                    onClick={() => setParty(p.party)}
                  >
                    {p.label}
                  </button>
                ))}
              </div>
            </>
          )}
          {list}
        </section>
        <section className="pane">{detail || <div className="empty">{noSelectionText(tab)}</div>}</section>
      </div>
    </div>
  );
}
