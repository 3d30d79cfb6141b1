// The manager's desk ("团队管理"): approvals to decide, pool loads to hand to
// subordinates, and the team's workload with the power to release a device
// lock. Loads on entry and after each successful action; it does not poll.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead, StatTile } from '../../frame/components';
import { formatMoney } from '../../frame/helpers';
import type { ReviewItem } from '../model';
import { approveReview, assignDemand, fetchTeamDesk, rejectReview, resetDeviceLock, type TeamDesk } from './api';
import { auditTabLabel, type PoolDemand, type Subordinate, type TeamMember } from './model';
import '../../style/team.css';

export interface TeamScreenProps {
  onBack: () => void;
  /** Opens the orders view on its approvals tab, where the full approval pane sits. */
  onOpenReviews: () => void;
}

type TeamTab = 'audit' | 'dispatch' | 'members';

// What the screen draws before its first load has answered (or after it failed).
const EMPTY_DESK: TeamDesk = {
  reviews: [],
  pool: [],
  subordinates: [],
  figures: { todayDeals: 0, monthDeals: 0, pendingAccept: 0, following: 0 },
  members: [],
};

const LOADING_TEXT = '正在加载';

function without<T>(record: Record<number, T>, id: number): Record<number, T> {
  const rest = { ...record };
  delete rest[id];
  return rest;
}

interface ReviewRowProps {
  item: ReviewItem;
  reason: string;
  busy: boolean;
  onReason: (reason: string) => void;
  onApprove: () => void;
  onReject: () => void;
}

function ReviewRow({ item, reason, busy, onReason, onApprove, onReject }: ReviewRowProps) {
  return (
    <div className="row-card team-row stack">
      <div className="row">
        <div className="card-title grow">{item.orderNo}</div>
        <span className="tag warn">{item.reviewType === 'deal' ? '成交' : '纠错'}</span>
      </div>
      <div className="meta">{`${item.employeeName} · ${item.summary || item.invalidReasonLabel}`}</div>
      <div className="row team-actions">
        <button type="button" className="btn primary small" disabled={busy} onClick={onApprove}>
          通过
        </button>
        <input
          className="grow"
          placeholder="驳回原因"
          aria-label="驳回原因"
          value={reason}
          onChange={(e) => onReason(e.target.value)}
        />
        <button type="button" className="btn bad small" disabled={busy || reason.trim() === ''} onClick={onReject}>
          驳回
        </button>
      </div>
    </div>
  );
}

interface DemandRowProps {
  demand: PoolDemand;
  subordinates: Subordinate[];
  /** The chosen subordinate's id, when one still on the list is chosen. */
  chosen?: number;
  busy: boolean;
  onChoose: (employeeId: number | undefined) => void;
  onAssign: (employeeId: number) => void;
}

function DemandRow({ demand, subordinates, chosen, busy, onChoose, onAssign }: DemandRowProps) {
  return (
    <div className="row-card team-row stack">
      <div className="row">
        <div className="card-title grow">{`${demand.origin || '—'} → ${demand.dest || '—'}`}</div>
        <span className="team-money">{formatMoney(demand.freightAmount)}</span>
      </div>
      <div className="meta">{`${demand.demandNo} · ${demand.shipperName}`}</div>
      <div className="row team-actions">
        <select
          className="grow"
          aria-label="选择员工"
          value={chosen === undefined ? '' : String(chosen)}
          onChange={(e) => onChoose(e.target.value === '' ? undefined : Number(e.target.value))}
        >
          <option value="">选择员工</option>
          {subordinates.map((s) => (
            <option key={s.id} value={String(s.id)}>
              {s.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="btn primary small"
          disabled={busy || chosen === undefined}
          onClick={() => {
            if (chosen !== undefined) onAssign(chosen);
          }}
        >
          分配
        </button>
      </div>
    </div>
  );
}

function MemberRow({ member, busy, onReset }: { member: TeamMember; busy: boolean; onReset: () => void }) {
  return (
    <tr>
      <td>{member.displayName}</td>
      <td>{member.pendingAccept}</td>
      <td>{member.following}</td>
      <td>
        <span className={member.deviceLockEnabled ? 'tag warn' : 'tag'}>
          {member.deviceLockEnabled ? '已锁' : '未锁'}
        </span>
      </td>
      <td>
        {member.deviceLockEnabled && (
          <button type="button" className="btn small" disabled={busy} onClick={onReset}>
            解除设备锁
          </button>
        )}
      </td>
    </tr>
  );
}

export function TeamScreen({ onBack, onOpenReviews }: TeamScreenProps) {
  const [tab, setTab] = useState<TeamTab>('audit');
  // None until a load has answered: an empty list then means nothing to do,
  // before it only that nothing is known yet.
  const [desk, setDesk] = useState<TeamDesk | null>(null);
  const [error, setError] = useState('');
  // Typed reasons and chosen subordinates outlive reloads, keyed by the
  // approval's and the demand's id.
  const [reasons, setReasons] = useState<Record<number, string>>({});
  const [choices, setChoices] = useState<Record<number, number>>({});
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  // Read synchronously, so a second click before the redraw posts nothing.
  const running = useRef(new Set<string>());
  const alive = useRef(true);
  const loadSeq = useRef(0);
  const latestLoad = useRef<Promise<void>>(Promise.resolve());

  // Two actions may reload at once: only the answer to the latest request lands.
  const fetchDesk = useCallback(() => {
    const seq = ++loadSeq.current;
    const done = fetchTeamDesk().then(
      (next) => {
        if (alive.current && seq === loadSeq.current) setDesk(next);
      },
      (e: unknown) => {
        if (alive.current && seq === loadSeq.current) setError(errorText(e, '团队数据加载失败'));
      },
    );
    latestLoad.current = done;
    return done;
  }, []);

  const load = () => {
    setError('');
    return fetchDesk();
  };

  useEffect(() => {
    alive.current = true;
    void fetchDesk();
    return () => {
      alive.current = false;
    };
  }, [fetchDesk]);

  const markBusy = (key: string, on: boolean) => {
    if (on) running.current.add(key);
    else running.current.delete(key);
    if (alive.current) setBusy(new Set(running.current));
  };

  /**
   * Runs one row's action with the row busy until the reload after it has
   * answered, so that the row cannot be acted on twice. `fallback` null keeps
   * a failure silent.
   */
  const act = async (key: string, action: () => Promise<unknown>, fallback: string | null, onDone?: () => void) => {
    if (running.current.has(key)) return;
    markBusy(key, true);
    try {
      await action();
    } catch (e) {
      if (fallback !== null && alive.current) setError(errorText(e, fallback));
      markBusy(key, false);
      return;
    }
    onDone?.();
    void load();
    // Another row's reload may overtake this one; the row stays busy until
    // the newest has landed, so it is never shown free with its old state.
    for (let waited = latestLoad.current; ; waited = latestLoad.current) {
      await waited;
      if (waited === latestLoad.current) break;
    }
    markBusy(key, false);
  };

  const known = desk !== null;
  const { reviews, pool, subordinates, figures, members } = desk ?? EMPTY_DESK;
  // Before the first answer: the loading text, or after a failure nothing beside the banner.
  const unknownList = error ? null : <div className="empty">{LOADING_TEXT}</div>;

  let body;
  if (tab === 'audit') {
    body = (
      <>
        {!known ? (
          unknownList
        ) : reviews.length === 0 ? (
          <div className="empty">没有待审批</div>
        ) : (
          reviews.map((item) => {
            const key = `review-${item.id}`;
            const reason = reasons[item.id] ?? '';
            return (
              <ReviewRow
                key={item.id}
                item={item}
                reason={reason}
                busy={busy.has(key)}
                onReason={(text) => setReasons((r) => ({ ...r, [item.id]: text }))}
                onApprove={() => void act(key, () => approveReview(item), '审批失败')}
                onReject={() =>
                  void act(key, () => rejectReview(item, reason), '驳回失败', () =>
                    setReasons((r) => without(r, item.id)),
                  )
                }
              />
            );
          })
        )}
        <div className="row">
          <button type="button" className="btn small" onClick={onOpenReviews}>
            去订单里看原单
          </button>
        </div>
      </>
    );
  } else if (tab === 'dispatch') {
    body = !known ? (
      unknownList
    ) : pool.length === 0 ? (
      <div className="empty">配单池是空的</div>
    ) : (
      pool.map((demand) => {
        const key = `demand-${demand.id}`;
        const picked = choices[demand.id];
        // A subordinate who has left the list since the choice no longer counts.
        const chosen = subordinates.some((s) => s.id === picked) ? picked : undefined;
        return (
          <DemandRow
            key={demand.id}
            demand={demand}
            subordinates={subordinates}
            chosen={chosen}
            busy={busy.has(key)}
            onChoose={(employeeId) =>
              setChoices((c) =>
                employeeId === undefined ? without(c, demand.id) : { ...c, [demand.id]: employeeId },
              )
            }
            onAssign={(employeeId) => void act(key, () => assignDemand(demand.id, employeeId), '分配失败')}
          />
        );
      })
    );
  } else {
    body = (
      <>
        <div className="stat-grid">
          <StatTile label="今日成交" value={known ? figures.todayDeals : undefined} />
          <StatTile label="本月成交" value={known ? figures.monthDeals : undefined} />
          <StatTile label="待接" value={known ? figures.pendingAccept : undefined} />
          <StatTile label="跟单中" value={known ? figures.following : undefined} />
        </div>
        <table className="team-table">
          <thead>
            <tr>
              <th scope="col">员工</th>
              <th scope="col">待接</th>
              <th scope="col">跟单</th>
              <th scope="col">设备锁</th>
              <td />
            </tr>
          </thead>
          <tbody>
            {members.map((member) => {
              const key = `member-${member.id}`;
              return (
                <MemberRow
                  key={member.id}
                  member={member}
                  busy={busy.has(key)}
                  // A failed release leaves the screen as it was, without a message.
                  onReset={() => void act(key, () => resetDeviceLock(member.id), null)}
                />
              );
            })}
          </tbody>
        </table>
      </>
    );
  }

  const tabs: [TeamTab, string][] = [
    ['audit', auditTabLabel(reviews.length)],
    ['dispatch', '配单'],
    ['members', '下级'],
  ];

  return (
    <div className="team-desk">
      <StageHead title="团队管理" onBack={onBack} />
      <div className="stage-body stack">
        {error && <div className="banner bad">{error}</div>}
        <div className="subnav">
          {tabs.map(([key, label]) => (
            <button
              key={key}
              type="button"
              className={key === tab ? 'active' : undefined}
              aria-pressed={key === tab}
              onClick={() => setTab(key)}
            >
              {label}
            </button>
          ))}
        </div>
        {body}
      </div>
    </div>
  );
}
