// Per-icon imports keep the bundle and the test start-up small.
import { AppWindowIcon } from '@phosphor-icons/react/dist/csr/AppWindow';
import { ChatTextIcon } from '@phosphor-icons/react/dist/csr/ChatText';
import { MagnifyingGlassIcon } from '@phosphor-icons/react/dist/csr/MagnifyingGlass';
import { SquaresFourIcon } from '@phosphor-icons/react/dist/csr/SquaresFour';
import { TruckIcon } from '@phosphor-icons/react/dist/csr/Truck';
import { UserIcon } from '@phosphor-icons/react/dist/csr/User';
import type { Icon } from '@phosphor-icons/react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { apiRequest, errorText, MANUAL_LOCK_EVENT } from '../../frame/api';
import { FaultBoundary } from '../../frame/FaultBoundary';
import { asObject, asText } from '../../frame/helpers';
import type { LeadStart, OrderFocus } from '../../frame/moduleViews';
import { SHELL_PAINTED, usePaintedMark } from '../../frame/paintMarks';
import { writeSession, type Session } from '../../frame/session';
import { runViewCommand, type ViewCommand } from '../../frame/viewCommands';
import type { SearchTarget } from '../search/model';
import { QuickSearch } from '../search/QuickSearch';
import { badgeText, NO_BADGES, readBadges, type Badges } from './badges';
import {
  DEFAULT_LEAD_START,
  leadStartForChannel,
  leadStartForDue,
  leadViewKey,
  type ModuleId,
  type ShellNavigation,
} from './navigation';
import { isTypingTarget, shortcutBlock, shortcutOf, type Shortcut } from './shortcuts';
import { ShortcutSheet } from './ShortcutSheet';
import {
  AccountView,
  DuePopup,
  LeadsView,
  MessagesView,
  NoticesPopup,
  OrdersView,
  ReclaimDueDialog,
  WorkbenchView,
} from './views';

export const BADGE_REFRESH_MS = 30_000;

interface RailEntry {
  id: ModuleId;
  label: string;
  badge: keyof Badges | null;
  icon: Icon;
}

const RAIL: RailEntry[] = [
  { id: 'leads', label: '货主线索', badge: null, icon: AppWindowIcon },
  { id: 'orders', label: '订单', badge: 'pending', icon: TruckIcon },
  { id: 'workbench', label: '工作台', badge: 'workbench', icon: SquaresFourIcon },
  { id: 'messages', label: '消息', badge: 'message', icon: ChatTextIcon },
  { id: 'mine', label: '我的', badge: null, icon: UserIcon },
];

interface ShellProps {
  session: Session;
  onSessionChange: (session: Session) => void;
  onLogout: () => void;
}

/** The signed-in window: the rail and the stage with the current module. */
export function Shell({ session, onSessionChange, onLogout }: ShellProps) {
  const [module, setModule] = useState<ModuleId>('leads');
  const [badges, setBadges] = useState<Badges>(NO_BADGES);
  const [orderFocus, setOrderFocus] = useState<OrderFocus | null>(null);
  const [leadStart, setLeadStart] = useState<LeadStart>(DEFAULT_LEAD_START);
  const [reopenCount, setReopenCount] = useState(0);
  const [statusError, setStatusError] = useState('');
  const [statusBusy, setStatusBusy] = useState(false);
  const [noticesDone, setNoticesDone] = useState(false);
  // Until the reclaim-due dialog has checked, it counts as showing.
  const [reclaimVisible, setReclaimVisible] = useState(true);
  // The due pop-up has shown what it had; reset whenever it is built afresh.
  const [dueSettled, setDueSettled] = useState(false);
  const reportReclaimVisible = useCallback((visible: boolean) => {
    setReclaimVisible(visible);
    if (visible) setDueSettled(false);
  }, []);
  const dueDone = useCallback(() => setDueSettled(true), []);
  // The contact the workbench opens on arrival, with a count that builds it
  // afresh for each one (the quick search's 通讯录 rows).
  const [contactFocus, setContactFocus] = useState<{ contactId: number; count: number } | null>(null);
  const [overlay, setOverlay] = useState<'search' | 'shortcuts' | null>(null);
  // A view command asked for by a shortcut, run once the view it needs is on
  // the stage: the shell's effects run after those of the views it mounts.
  const askedCommand = useRef<ViewCommand | null>(null);
  const [commandAsks, setCommandAsks] = useState(0);
  const reclaimGone = useCallback(() => reportReclaimVisible(false), [reportReclaimVisible]);
  usePaintedMark(SHELL_PAINTED);

  const latestSession = useRef(session);
  useEffect(() => {
    latestSession.current = session;
  }, [session]);

  // Badge counts: at once and every 30 s, restarted when the token changes.
  // Answers that arrive after that (or after the shell went away) are dropped.
  useEffect(() => {
    let current = true;
    const refresh = () => {
      apiRequest('GET', '/me/badges').then(
        (answer) => {
          if (current) setBadges(readBadges(answer));
        },
        () => {
          // Keep the previous counts.
        },
      );
    };
    refresh();
    const timer = window.setInterval(refresh, BADGE_REFRESH_MS);
    return () => {
      current = false;
      window.clearInterval(timer);
    };
  }, [session.token]);

  const nav = useMemo<ShellNavigation>(() => {
    const openLeads = (start: LeadStart) => {
      setLeadStart(start);
      setReopenCount((n) => n + 1);
      setModule('leads');
    };
    return {
      openOrder: (orderId) => {
        setOrderFocus({ orderId });
        setModule('orders');
      },
      openFollowing: () => {
        setOrderFocus({ following: true });
        setModule('orders');
      },
      openReviews: () => {
        setOrderFocus({ reviews: true });
        setModule('orders');
      },
      openLeads,
      openLeadsByChannel: (channel) => openLeads(leadStartForChannel(channel)),
    };
  }, []);
  const openDueLead = useCallback((leadId: number) => nav.openLeads(leadStartForDue(leadId)), [nav]);

  const chooseModule = useCallback((id: ModuleId) => {
    setContactFocus(null);
    setModule(id);
  }, []);

  function openFound(target: SearchTarget) {
    setOverlay(null);
    switch (target.kind) {
      case 'order':
        setOrderFocus({ orderId: target.orderId, tab: target.tab });
        setModule('orders');
        return;
      case 'lead':
        nav.openLeads(target.start);
        return;
      case 'contact':
        setContactFocus((f) => ({ contactId: target.contactId, count: (f?.count ?? 0) + 1 }));
        setModule('workbench');
        return;
    }
  }

  useEffect(() => {
    const asked = askedCommand.current;
    askedCommand.current = null;
    if (asked) runViewCommand(asked);
  }, [commandAsks]);

  // The window's shortcuts; their rules are in shortcuts.ts.
  const shortcut = useRef<(s: Shortcut) => void>(() => {});
  useLayoutEffect(() => {
    shortcut.current = (s) => {
      switch (s.kind) {
        case 'search':
          return setOverlay('search');
        case 'help':
          return setOverlay('shortcuts');
        case 'lock':
          return window.dispatchEvent(new Event(MANUAL_LOCK_EVENT));
        case 'reload':
          runViewCommand('reload');
          return;
        case 'module':
          return chooseModule(RAIL[s.index]!.id);
        case 'newOrder':
          chooseModule('orders');
          askedCommand.current = 'create';
          setCommandAsks((n) => n + 1);
          return;
      }
    };
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // The web view's own F5 would load the page afresh, past the lock screen.
      if (event.key === 'F5') event.preventDefault();
      const s = shortcutOf(event, isTypingTarget(event.target));
      if (!s) return;
      const block = shortcutBlock(document);
      if (block === 'all' || (block === 'dialog' && s.kind !== 'lock')) return;
      event.preventDefault();
      shortcut.current(s);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const noticesIdle = useCallback(() => setNoticesDone(true), []);

  async function toggleWorkStatus() {
    if (statusBusy) return;
    const next = session.workStatus === 'accepting' ? 'resting' : 'accepting';
    setStatusBusy(true);
    try {
      const answer = await apiRequest('POST', '/me/work-status', { body: { workStatus: next } });
      const workStatus = asText(asObject(answer)?.workStatus) || next;
      const updated = { ...latestSession.current, workStatus };
      writeSession(updated);
      onSessionChange(updated);
      setStatusError('');
    } catch (e) {
      setStatusError(errorText(e, '切换失败'));
    } finally {
      setStatusBusy(false);
    }
  }

  let view;
  switch (module) {
    case 'leads':
      view = (
        <LeadsView key={leadViewKey(leadStart, reopenCount)} start={leadStart} onOpenOrder={nav.openOrder} />
      );
      break;
    case 'orders':
      view = (
        <OrdersView session={session} focus={orderFocus} onFocusConsumed={() => setOrderFocus(null)} />
      );
      break;
    case 'workbench':
      view = (
        <WorkbenchView
          key={contactFocus?.count ?? 0}
          contactFocus={contactFocus?.contactId}
          session={session}
          onOpenOrder={nav.openOrder}
          onOpenFollowing={nav.openFollowing}
          onOpenReviews={nav.openReviews}
        />
      );
      break;
    case 'messages':
      view = (
        <MessagesView
          isManager={session.isManager}
          onOpenOrder={nav.openOrder}
          onOpenReviews={nav.openReviews}
          onOpenLeads={nav.openLeadsByChannel}
        />
      );
      break;
    case 'mine':
      view = <AccountView session={session} onSessionChange={onSessionChange} onLogout={onLogout} />;
      break;
  }

  let stageKey: string = module;
  if (module === 'leads') stageKey = `leads|${leadViewKey(leadStart, reopenCount)}`;
  if (module === 'workbench') stageKey = `workbench|${contactFocus?.count ?? 0}`;

  const accepting = session.workStatus === 'accepting';
  return (
    // data-startup tells automation (and styles) when the start-up pop-ups are through.
    <div className="app" data-startup={noticesDone && !reclaimVisible && dueSettled ? 'settled' : 'running'}>
      <aside className="rail">
        <div className="brand">
          <div className="brand-mark">程</div>
          <div>
            <div className="brand-name">骆程</div>
            <div className="brand-sub">电脑端</div>
          </div>
        </div>
        <button
          type="button"
          className="btn block rail-search"
          aria-keyshortcuts="Control+K"
          onClick={() => setOverlay('search')}
        >
          <MagnifyingGlassIcon size={16} aria-hidden />
          <span>查找</span>
          <kbd>Ctrl+K</kbd>
        </button>
        <nav className="nav">
          {RAIL.map((entry) => {
            const active = entry.id === module;
            const badge = entry.badge ? badgeText(badges[entry.badge]) : null;
            const EntryIcon = entry.icon;
            return (
              <button
                key={entry.id}
                type="button"
                className={active ? 'active' : undefined}
                aria-current={active ? 'page' : undefined}
                aria-keyshortcuts={`Control+${RAIL.indexOf(entry) + 1}`}
                onClick={() => chooseModule(entry.id)}
              >
                <EntryIcon size={18} weight={active ? 'fill' : 'regular'} aria-hidden />
                <span>{entry.label}</span>
                {/* Always there, so that a count arriving or changing is announced. */}
                <span className="nav-badge" aria-live="polite">
                  {badge && <span className="badge">{badge}</span>}
                </span>
              </button>
            );
          })}
        </nav>
        <div className="rail-foot">
          <button
            type="button"
            className="btn block"
            onClick={() => window.dispatchEvent(new Event(MANUAL_LOCK_EVENT))}
          >
            锁屏
          </button>
          <button
            type="button"
            className={accepting ? 'status-toggle on' : 'status-toggle'}
            disabled={statusBusy}
            onClick={toggleWorkStatus}
          >
            <b>{accepting ? '接单中' : '休息中'}</b>
            <span>{session.displayName || session.username}</span>
          </button>
          {statusError && (
            <div className="status-error" role="status">
              {statusError}
            </div>
          )}
        </div>
      </aside>
      <main className="stage">
        {/* A fault in the view stays on the stage; another module, or the same
            one chosen again, starts without it. */}
        <FaultBoundary key={stageKey}>
          {view}
        </FaultBoundary>
      </main>
      {/* Start-up pop-ups, one at a time: the notices, then the reclaim
          warning, then the due appointments. The due pop-up goes whenever the
          reclaim warning shows again and starts afresh once it is gone. */}
      {!noticesDone && (
        <FaultBoundary onClose={noticesIdle}>
          <NoticesPopup onIdle={noticesIdle} />
        </FaultBoundary>
      )}
      {noticesDone && (
        <FaultBoundary onClose={reclaimGone}>
          <ReclaimDueDialog onVisibleChange={reportReclaimVisible} onOpen={nav.openLeadsByChannel} />
        </FaultBoundary>
      )}
      {noticesDone && !reclaimVisible && (
        <FaultBoundary onClose={dueDone}>
          <DuePopup onOpen={openDueLead} onSettled={dueDone} />
        </FaultBoundary>
      )}
      {overlay === 'search' && (
        <FaultBoundary onClose={() => setOverlay(null)}>
          <QuickSearch isManager={session.isManager} onOpen={openFound} onClose={() => setOverlay(null)} />
        </FaultBoundary>
      )}
      {overlay === 'shortcuts' && <ShortcutSheet onClose={() => setOverlay(null)} />}
    </div>
  );
}
