// The leads view: group and channel tabs on top; for a lead channel its
// scopes, result filter, phone search and rows on the left and the selected
// lead on the right; for the live channel the embedded claim feed.
//
// Every channel, scope and search seen keeps its last answer for as long as
// the view lives: going back to one shows it at once and refreshes it. Loads
// are never cancelled, so each takes a number and only the latest applies;
// an older one would show another tab's leads.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../frame/api';
import { isEnter, StageHead } from '../frame/components';
import type { LeadStart } from '../frame/moduleViews';
import { keepUnchangedRows, usePaneTopForNewList, useProgressiveList } from '../frame/progressive';
import { useViewCommands } from '../frame/viewCommands';
import { ClaimFeed, WorkScoreBadge, WorkScoreScreen } from '../orders';
import { claimLead, fetchLeads, setLeadWatched, type LeadList } from './api';
import { LeadDetail } from './LeadDetail';
import { LeadRow } from './LeadRow';
import {
  cacheKey,
  channelAfterLoad,
  channelGroup,
  channelTabs,
  CHANNEL_HINT,
  emptyListText,
  GROUPS,
  groupTarget,
  groupTitle,
  leadsQuery,
  phoneDigits,
  phoneSearch,
  reclaimScopeTabs,
  resultTabs,
  scopeTabs,
  SEARCH_APPLIED_HINT,
  searchOnArrival,
  showsResultFilter,
  visibleLeads,
  type ScopeTab,
} from './listing';
import { isScopedChannel, type FeedbackResult, type Lead, type LeadChannel, type LeadCounts } from './model';

export interface LeadsViewProps {
  start: LeadStart;
  /** A clicked row of the embedded claim feed. */
  onOpenOrder: (orderId: number) => void;
  /** Shows "返回" in the header when given. */
  onBack?: () => void;
  /** Opens the work score elsewhere; without it the score opens in place of the view. */
  onOpenWorkScore?: () => void;
}

/** What a list load is for; the view loads again whenever one of them changes. */
interface ListTarget {
  channel: string;
  scope: string;
  /** The applied phone search: empty, or 4 to 11 digits. */
  search: string;
}

// The stage gives the view its height; the split below the tabs fills the rest.
const VIEW_STYLE = { display: 'flex', flexDirection: 'column', flex: '1 1 auto', minHeight: 0 } as const;

const NO_COUNTS: LeadCounts = { open: 0, followed: 0, returning: 0, holding: 0 };

// An empty list of a scoped channel's open leads is asked for once more after
// this pause, quietly: the user sees the empty list until an answer has rows.
const RETRY_MS = 1600;

function sameTarget(a: ListTarget, b: ListTarget): boolean {
  return a.channel === b.channel && a.scope === b.scope && a.search === b.search;
}

function keyOf(t: ListTarget): string {
  return cacheKey(t.channel, t.scope, t.search);
}

const leadId = (lead: Lead) => lead.id;

/** The open lead as last seen in the list it was opened from. */
interface OpenLead {
  lead: Lead;
  listKey: string;
}

function ScopeRow({ tabs, onPick }: { tabs: ScopeTab[]; onPick: (scope: string) => void }) {
  return (
    <div className="tabs">
      {tabs.map((t) => (
        <button
          key={t.scope}
          type="button"
          className={t.on ? 'on' : undefined}
          aria-pressed={t.on}
          onClick={() => onPick(t.scope)}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}

export function LeadsView({ start, onOpenOrder, onBack, onOpenWorkScore }: LeadsViewProps) {
  const [target, setTarget] = useState<ListTarget>(() => ({
    channel: start.channel || 'live',
    scope: start.scope || 'open',
    search: searchOnArrival(start.phone),
  }));
  const [channels, setChannels] = useState<LeadChannel[]>([]);
  const [leads, setLeads] = useState<Lead[]>([]);
  const [counts, setCounts] = useState<LeadCounts>(NO_COUNTS);
  const [loading, setLoading] = useState(target.channel !== 'live');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [result, setResult] = useState<FeedbackResult>('booked');
  const [phoneField, setPhoneField] = useState(target.search);
  const [searchError, setSearchError] = useState('');
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [openLead, setOpenLead] = useState<OpenLead>();
  const [busy, setBusy] = useState<ReadonlySet<number>>(() => new Set());
  const [scoreOpen, setScoreOpen] = useState(false);

  // What handlers and answers read: the target as last chosen, ahead of the next render.
  const targetRef = useRef(target);
  const cache = useRef(new Map<string, LeadList>());
  const seq = useRef(0);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const focusId = start.focusId ?? start.leadId;
  // The employee picked a lead in the list shown now: its reloads (after a
  // claim or a feedback) keep that choice. Another list drops it.
  const pickedHere = useRef(false);

  const show = useCallback(
    (list: LeadList) => {
      setChannels(list.channels);
      setLeads((shown) => keepUnchangedRows(shown, list.items, leadId));
      setCounts(list.counts);
      // The lead the view was opened at is selected again by every list that
      // holds it, so a reload returns to it; a list of another channel keeps
      // the employee's own choice (a lead just claimed stays open), and so
      // does a reload of the list in which the employee picked another lead.
      if (!pickedHere.current && focusId !== undefined && list.items.some((l) => l.id === focusId)) {
        setSelectedId(focusId);
      }
    },
    [focusId],
  );

  const pick = useCallback((id: number) => {
    pickedHere.current = true;
    setSelectedId(id);
  }, []);

  /**
   * Runs a load of the target and, when a scoped channel's open leads come
   * back empty, one silent retry: it changes nothing shown until its answer,
   * keeps quiet about a failure and never retries itself.
   */
  const runLoad = useCallback(
    (t: ListTarget) => {
      const load = (quiet: boolean) => {
        const n = ++seq.current;
        clearTimeout(retryTimer.current);
        if (t.channel === 'live') return;
        fetchLeads(leadsQuery(t.channel, t.scope, t.search)).then(
          (list) => {
            if (n !== seq.current) return;
            cache.current.set(keyOf(t), list);
            show(list);
            setLoading(false);
            const channel = channelAfterLoad(list.channels, t.channel);
            if (channel !== t.channel) {
              // The user no longer has this channel: over to the live feed, which needs no load.
              seq.current++;
              const next = { ...t, channel };
              targetRef.current = next;
              setTarget(next);
              return;
            }
            const empty = list.items.length === 0;
            if (!quiet && empty && isScopedChannel(t.channel) && t.scope === 'open' && t.search === '') {
              retryTimer.current = setTimeout(() => {
                if (n === seq.current) load(true);
              }, RETRY_MS);
            }
          },
          (e: unknown) => {
            if (n !== seq.current) return;
            if (!quiet) setError(errorText(e, '线索加载失败'));
            setLoading(false);
          },
        );
      };
      load(false);
    },
    [show],
  );

  // The first load. A late answer after leaving sets nothing; a pending retry is dropped.
  const startTarget = useRef(target);
  useEffect(() => {
    runLoad(startTarget.current);
    return () => clearTimeout(retryTimer.current);
  }, [runLoad]);

  /** A load the user sees: the cached answer at once, else an empty list while loading. */
  function startLoad(t: ListTarget) {
    setError('');
    const cached = t.channel === 'live' ? undefined : cache.current.get(keyOf(t));
    if (cached) show(cached);
    else if (t.channel !== 'live') setLeads([]);
    setLoading(t.channel !== 'live' && !cached);
    runLoad(t);
  }

  function navigate(change: Partial<ListTarget>) {
    const next = { ...targetRef.current, ...change };
    if (sameTarget(next, targetRef.current)) return;
    pickedHere.current = false;
    targetRef.current = next;
    setTarget(next);
    startLoad(next);
  }

  useViewCommands({ reload: () => startLoad(targetRef.current) });

  function search() {
    const outcome = phoneSearch(phoneField);
    if ('error' in outcome) {
      setSearchError(outcome.error);
      return;
    }
    setSearchError('');
    navigate({ search: outcome.search });
  }

  function clearSearch() {
    setPhoneField('');
    setSearchError('');
    navigate({ search: '' });
  }

  function markBusy(id: number, on: boolean) {
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  async function claim(lead: Lead) {
    markBusy(lead.id, true);
    setError('');
    try {
      await claimLead(lead.id);
      setNotice('已认领');
      startLoad(targetRef.current);
    } catch (e) {
      setError(errorText(e, '认领失败'));
    } finally {
      markBusy(lead.id, false);
    }
  }

  async function toggleWatch(lead: Lead) {
    const watched = !lead.watched;
    const key = keyOf(targetRef.current);
    markBusy(lead.id, true);
    setError('');
    try {
      await setLeadWatched(lead.id, watched);
      setNotice(watched ? '已关注' : '已取消关注');
      // No reload: the flag flips in the loaded list and in its cached answer.
      const flip = (list: Lead[]) => list.map((l) => (l.id === lead.id ? { ...l, watched } : l));
      setLeads(flip);
      const cached = cache.current.get(key);
      if (cached) cache.current.set(key, { ...cached, items: flip(cached.items) });
    } catch (e) {
      setError(errorText(e, '操作失败'));
    } finally {
      markBusy(lead.id, false);
    }
  }

  const { channel, scope } = target;
  const scoped = isScopedChannel(channel);
  const searchApplied = target.search !== '';
  const filterShown = showsResultFilter(channel, scope);
  const shown = useMemo(
    () => visibleLeads(leads, { channel, scope, result, searchApplied }),
    [leads, channel, scope, result, searchApplied],
  );
  // Another channel, scope, search or result is another list and starts from
  // the top; the same list reloaded after an action keeps its rows drawn and
  // the pane where the employee is.
  const listKey = `${keyOf(target)}|${result}`;
  const drawn = useProgressiveList(shown, listKey);
  const listPane = useRef<HTMLElement>(null);
  usePaneTopForNewList(listPane, listKey);

  // A lead that a reload takes out of this list (feedback moves it on to
  // another scope) stays open with the answer it was shown with, so the
  // employee still sees what was just saved.
  const listed = selectedId === null ? undefined : leads.find((l) => l.id === selectedId);
  if (listed !== undefined && (openLead?.lead !== listed || openLead.listKey !== listKey)) {
    setOpenLead({ lead: listed, listKey });
  }
  const held = openLead?.lead.id === selectedId && openLead.listKey === listKey ? openLead.lead : undefined;
  const selected = listed ?? held;

  if (scoreOpen) return <WorkScoreScreen onBack={() => setScoreOpen(false)} />;

  const group = channelGroup(channel);
  const head = (
    <>
      <StageHead
        title={groupTitle(channel)}
        onBack={onBack}
        actions={<WorkScoreBadge onOpen={onOpenWorkScore ?? (() => setScoreOpen(true))} />}
      />
      <div className="stack" style={{ gap: 8, padding: '0 24px 12px' }}>
        <div className="subnav">
          {GROUPS.map((g) => (
            <button
              key={g.group}
              type="button"
              className={g.group === group ? 'active' : undefined}
              aria-pressed={g.group === group}
              onClick={() => navigate({ channel: groupTarget(g.group, channel) })}
            >
              {g.label}
            </button>
          ))}
        </div>
        <div className="tabs">
          {channelTabs(group, channels).map((t) => (
            <button
              key={t.key}
              type="button"
              className={t.key === channel ? 'on' : undefined}
              aria-pressed={t.key === channel}
              onClick={() => navigate({ channel: t.key })}
            >
              {t.label}
            </button>
          ))}
        </div>
        {/* The live channel shows the feed alone: its own banners are the feed's. */}
        {channel !== 'live' && error && <div className="banner bad">{error}</div>}
        {channel !== 'live' && notice && <div className="banner ok">{notice}</div>}
      </div>
    </>
  );

  if (channel === 'live') {
    return (
      <div className="leads-view" style={VIEW_STYLE}>
        {head}
        <ClaimFeed onOpenOrder={onOpenOrder} />
      </div>
    );
  }

  let list;
  if (shown.length === 0) {
    const text = emptyListText({ loading, searchApplied, channel, scope, loadedCount: leads.length });
    list = <div className="empty">{text}</div>;
  } else {
    list = (
      <div className="stack" style={{ gap: 8 }}>
        {drawn.map((lead) => (
          <LeadRow key={lead.id} lead={lead} active={lead.id === selectedId} onSelect={pick} />
        ))}
      </div>
    );
  }

  return (
    <div className="leads-view" style={VIEW_STYLE}>
      {head}
      <div className="split">
        <section ref={listPane} className="pane stack">
          {scoped && <ScopeRow tabs={scopeTabs(counts, scope)} onPick={(s) => navigate({ scope: s })} />}
          {scoped && <ScopeRow tabs={reclaimScopeTabs(counts, scope)} onPick={(s) => navigate({ scope: s })} />}
          {filterShown && (
            <div className="tabs">
              {resultTabs(leads).map((t) => (
                <button
                  key={t.key}
                  type="button"
                  className={t.key === result ? 'on' : undefined}
                  aria-pressed={t.key === result}
                  onClick={() => setResult(t.key)}
                >
                  {t.label}
                </button>
              ))}
            </div>
          )}
          {!scoped && <div className="hint-line">{CHANNEL_HINT}</div>}
          <div className="row">
            <div className="grow">
              <input
                type="tel"
                inputMode="tel"
                placeholder="手机号"
                aria-label="手机号"
                value={phoneField}
                onChange={(e) => setPhoneField(phoneDigits(e.target.value))}
                onKeyDown={(e) => {
                  if (isEnter(e)) search();
                }}
              />
            </div>
            <button type="button" className="btn small" onClick={search}>
              搜索
            </button>
            {searchApplied && (
              <button type="button" className="btn ghost small" onClick={clearSearch}>
                清除
              </button>
            )}
          </div>
          {searchError && <div className="hint-line bad">{searchError}</div>}
          {searchApplied && <div className="hint-line accent">{SEARCH_APPLIED_HINT}</div>}
          {list}
        </section>
        <section className="pane">
          {selected ? (
            <LeadDetail
              lead={selected}
              channel={channel}
              scoped={scoped}
              busy={busy.has(selected.id)}
              onClaim={(lead) => void claim(lead)}
              onToggleWatch={(lead) => void toggleWatch(lead)}
              onFeedbackSaved={() => startLoad(targetRef.current)}
            />
          ) : (
            <div className="empty">选择一条线索</div>
          )}
        </section>
      </div>
    </div>
  );
}
