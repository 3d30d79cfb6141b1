// The quick search ("查找", Ctrl+K): one field for a phone number, an order
// number or a name, answered by the areas' own list searches at once —
// every order tab, every lead channel, owners and drivers — in the groups
// 订单 / 线索 / 通讯录. Each row is drawn as its area's list draws it, the
// number included as that list shows it: the search reveals nothing.
//
// The field keeps the focus; the arrows move through the rows
// (aria-activedescendant) and Enter opens the row marked, or runs the search
// when the text has changed since the last one. Every run takes a number,
// and only the latest run's answers count.

import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { isEnter, Modal } from '../../frame/components';
import {
  contactName,
  fetchContacts,
  fetchLeads,
  leadMetaLine,
  leadName,
  leadRoute,
  leadsQuery,
  leadTag,
  rowPhoneLine,
  type LeadChannel,
} from '../../leads';
import { cardNumberLine, cardPartyLine, fetchOrders, orderTone, routeText } from '../../orders';
import {
  AREA_FAILURES,
  contactCalls,
  groupResults,
  hitTarget,
  leadCalls,
  orderCalls,
  searchStatus,
  type CallOutcome,
  type CallState,
  type PlannedCall,
  type SearchHit,
  type SearchQuery,
  type SearchTarget,
  classifyQuery,
} from './model';

/** How long typing must pause before the search runs by itself. */
export const SEARCH_PAUSE_MS = 400;

// The employee's lead channels come with every GET /leads answer. This list
// is the one asked for when the dialog opens: the leads about to be taken
// back in A线索 are few, and an employee without that channel gets the
// channel list alone.
const CHANNEL_LIST_QUERY = leadsQuery('a', 'holding', '');

// Stands for the lead searches while the channel list is still on its way.
const CHANNELS_PENDING = 'channels';

export interface QuickSearchProps {
  isManager: boolean;
  /** A row chosen: the shell closes the dialog and opens the row's screen. */
  onOpen: (target: SearchTarget) => void;
  onClose: () => void;
}

interface Run {
  seq: number;
  query: SearchQuery;
  outcomes: CallOutcome[];
}

function pendingOutcome(call: PlannedCall): CallOutcome {
  return { ...call, result: { state: 'pending' } } as CallOutcome;
}

function sameCall(a: PlannedCall, b: PlannedCall): boolean {
  return a.area === b.area && a.place === b.place;
}

/** The area's own list call, answering its normalised rows. */
function fetchArea(call: PlannedCall): Promise<readonly unknown[]> {
  switch (call.area) {
    case 'orders':
      return fetchOrders(call.query);
    case 'leads':
      return fetchLeads(call.query).then((list) => list.items);
    case 'contacts':
      return fetchContacts(call.query as Parameters<typeof fetchContacts>[0]);
  }
}

function HitLines({ hit }: { hit: SearchHit }) {
  switch (hit.area) {
    case 'orders': {
      const { order } = hit;
      const badge = orderTone(order).badge;
      return (
        <>
          <div className="row">
            <div className="card-title grow">{routeText(order)}</div>
            {badge !== hit.placeLabel && <span className="tag">{hit.placeLabel}</span>}
            <span className="tag accent">{badge}</span>
          </div>
          <div className="meta">{cardPartyLine(order)}</div>
          <div className="meta">{cardNumberLine(order)}</div>
        </>
      );
    }
    case 'leads': {
      const { lead } = hit;
      const tag = leadTag(lead);
      const meta = leadMetaLine(lead);
      return (
        <>
          <div className="row">
            <div className="card-title grow">{leadName(lead)}</div>
            {tag !== hit.placeLabel && <span className="tag">{hit.placeLabel}</span>}
            {tag && <span className={lead.watched ? 'tag accent' : 'tag'}>{tag}</span>}
          </div>
          <div className="meta">{leadRoute(lead)}</div>
          {meta && <div className="meta">{meta}</div>}
        </>
      );
    }
    case 'contacts': {
      const { contact } = hit;
      const phone = rowPhoneLine(contact);
      return (
        <>
          <div className="row">
            <div className="card-title grow">{contactName(contact)}</div>
            <span className="tag">{hit.placeLabel}</span>
            {contact.watched && <span className="tag accent">关注</span>}
          </div>
          {phone && <div className="meta">{phone}</div>}
        </>
      );
    }
  }
}

export function QuickSearch({ isManager, onOpen, onClose }: QuickSearchProps) {
  const [field, setField] = useState('');
  const [run, setRun] = useState<Run | null>(null);
  // The row the arrows marked; none marks the first row found.
  const [marked, setMarked] = useState<string | null>(null);
  const seq = useRef(0);
  const pause = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const channels = useRef<Promise<LeadChannel[]> | null>(null);
  const baseId = useId();
  const listId = `${baseId}-results`;
  const optionId = (key: string) => `${baseId}-${key}`;

  /** The employee's lead channels: asked once, and again after a failure. */
  const channelList = () => {
    if (channels.current === null) {
      const asked = fetchLeads(CHANNEL_LIST_QUERY).then((list) => list.channels);
      channels.current = asked;
      asked.catch(() => {
        if (channels.current === asked) channels.current = null;
      });
    }
    return channels.current;
  };

  // Asked at once, so that a number typed meets the channels already known;
  // answers that come after the dialog closed change nothing.
  const opened = useRef(channelList);
  useEffect(() => {
    void opened.current().catch(() => {});
    const runs = seq;
    const typing = pause;
    return () => {
      runs.current++;
      clearTimeout(typing.current);
    };
  }, []);

  function settle(n: number, call: PlannedCall, result: CallState<unknown>) {
    if (n !== seq.current) return;
    setRun((r) =>
      r === null || r.seq !== n
        ? r
        : { ...r, outcomes: r.outcomes.map((o) => (sameCall(o, call) ? ({ ...o, result } as CallOutcome) : o)) },
    );
  }

  function send(n: number, call: PlannedCall) {
    fetchArea(call).then(
      (items) => settle(n, call, { state: 'done', items }),
      () => settle(n, call, { state: 'failed' }),
    );
  }

  function start(query: SearchQuery) {
    clearTimeout(pause.current);
    const n = ++seq.current;
    const calls = orderCalls(query, isManager);
    const waiting: PlannedCall = { area: 'leads', place: CHANNELS_PENDING, placeLabel: '', query: {} };
    const leadsNow = query.phone ? [waiting] : [];
    const contacts = contactCalls(query, isManager);
    setRun({ seq: n, query, outcomes: [...calls, ...leadsNow, ...contacts].map(pendingOutcome) });
    setMarked(null);
    for (const call of [...calls, ...contacts]) send(n, call);
    if (!query.phone) return;
    channelList().then(
      (list) => {
        if (n !== seq.current) return;
        const leads = leadCalls(query, list);
        setRun((r) => {
          if (r === null || r.seq !== n) return r;
          const at = r.outcomes.findIndex((o) => sameCall(o, waiting));
          const outcomes = [...r.outcomes];
          outcomes.splice(at, 1, ...leads.map(pendingOutcome));
          return { ...r, outcomes };
        });
        for (const call of leads) send(n, call);
      },
      () => settle(n, waiting, { state: 'failed' }),
    );
  }

  const groups = run ? groupResults(run.outcomes) : [];
  const hits = groups.flatMap((g) => g.hits);
  const active = hits.find((h) => h.key === marked) ?? hits[0];
  const status = run ? searchStatus(run.query.text, groups) : '';
  const shown = groups.filter((g) => g.hits.length > 0 || g.failed);

  const activeId = active ? optionId(active.key) : undefined;
  useEffect(() => {
    if (activeId) document.getElementById(activeId)?.scrollIntoView?.({ block: 'nearest' });
  }, [activeId]);

  function open(hit: SearchHit) {
    if (run) onOpen(hitTarget(hit, run.query));
  }

  function type(text: string) {
    setField(text);
    clearTimeout(pause.current);
    const query = classifyQuery(text);
    if (!query) {
      seq.current++;
      setRun(null);
      return;
    }
    if (run?.query.text === query.text) return;
    pause.current = setTimeout(() => start(query), SEARCH_PAUSE_MS);
  }

  function onKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (hits.length === 0) return;
      const at = active ? hits.indexOf(active) : 0;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setMarked(hits[(at + step + hits.length) % hits.length]!.key);
      return;
    }
    if (!isEnter(event)) return;
    event.preventDefault();
    const query = classifyQuery(field);
    if (!query) return;
    if (run?.query.text !== query.text) start(query);
    else if (active) open(active);
    else if (!groups.some((g) => g.pending)) start(query);
  }

  return (
    <Modal title="查找" onClose={onClose} className="quick-search">
      <input
        role="combobox"
        aria-label="电话、单号或姓名"
        aria-expanded={hits.length > 0}
        aria-controls={shown.length > 0 ? listId : undefined}
        aria-activedescendant={activeId}
        aria-autocomplete="list"
        placeholder="电话、单号或姓名"
        autoComplete="off"
        spellCheck={false}
        autoFocus
        value={field}
        onChange={(e) => type(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <p className="meta quick-search-status" role="status">
        {status}
      </p>
      {shown.length > 0 && (
        <div id={listId} role="listbox" aria-label="查找结果" className="quick-search-results">
          {shown.map((group) => (
            <div key={group.area} role="group" aria-labelledby={`${baseId}-${group.area}`} className="quick-search-section">
              {/* A listbox holds groups and options only: the group's name is a plain line. */}
              <div id={`${baseId}-${group.area}`} className="quick-search-group">
                {group.title}
              </div>
              {group.failed && <div className="banner bad">{AREA_FAILURES.get(group.area)}</div>}
              {group.hits.map((hit) => (
                <div
                  key={hit.key}
                  id={optionId(hit.key)}
                  role="option"
                  aria-selected={hit === active}
                  className={hit === active ? 'row-card pick active quick-search-hit' : 'row-card pick quick-search-hit'}
                  onClick={() => open(hit)}
                >
                  <HitLines hit={hit} />
                </div>
              ))}
            </div>
          ))}
        </div>
      )}
    </Modal>
  );
}
