// The workbench's home page: work done, the to-do lanes, the latest memos and
// the tiles of every page. It loads each time it is built, so coming back
// from a page or into the module shows fresh figures. The to-do and memo
// cards keep the room of everything they can show from the first moment, so
// the tiles under them never move as the answers come in: a press aimed at
// a tile right after "返回" opens that tile.

import { useEffect, useState } from 'react';
import { StageHead, StatTile } from '../../frame/components';
import type { Memo } from '../../leads';
import { badgeText } from '../shell/badges';
import { fetchApprovalTodos, fetchMemos, fetchTodos, fetchWorkDone } from './api';
import {
  HOME_ROWS,
  homeMoreText,
  laneCount,
  laneItems,
  laneLabel,
  NO_TODOS,
  WORK_PERIODS,
  type TodoItem,
  type Todos,
  type WorkDone,
  type WorkPeriod,
} from './model';
import { tilesFor, type TileId, type TodoLane } from './router';
import { TodoRow } from './TodoRow';

export interface HomePageProps {
  isManager: boolean;
  /** The lane chosen on the to-do card. */
  lane: TodoLane;
  onSelectLane: (lane: TodoLane) => void;
  onOpenLane: (lane: TodoLane) => void;
  onOpenItem: (item: TodoItem) => void;
  onOpenTile: (tile: TileId) => void;
}

/** One of the page's loads: nothing yet, its value, or failed. */
interface Part<T> {
  value?: T;
  failed?: boolean;
}

const LANE_BUTTONS: readonly { lane: TodoLane; label: string; managerOnly: boolean }[] = [
  { lane: 'lead', label: '线索', managerOnly: false },
  { lane: 'contact', label: '通讯录', managerOnly: false },
  { lane: 'other', label: '其他', managerOnly: false },
  { lane: 'review', label: '待我审批', managerOnly: true },
];

const NO_ITEMS: readonly TodoItem[] = [];

/** Memos the card shows; the memo page has them all. */
const MEMO_LINES = 3;

/** What keeps a line's height where nothing is shown yet. */
const ROOM = '\u00a0';

/** A to-do row's room while the lane has no row there: as tall as a row, never seen. */
function TodoSlot() {
  return (
    <div className="row-card todo-row room" aria-hidden="true">
      <span className="todo-row-head">
        <b className="todo-title">{ROOM}</b>
        <span className="tag">{ROOM}</span>
      </span>
      <span className="meta todo-line">{ROOM}</span>
    </div>
  );
}

/** The memo card's lines: the latest memos, "还没有备忘" when there are none, the room of the rest (null). */
function memoCardLines(memos: Part<Memo[]>): ({ text: string; muted: boolean } | null)[] {
  const lines: ({ text: string; muted: boolean } | null)[] = (memos.value ?? [])
    .slice(0, MEMO_LINES)
    .map((m) => ({ text: m.text, muted: false }));
  if (lines.length === 0 && (memos.value !== undefined || memos.failed)) lines.push({ text: '还没有备忘', muted: true });
  while (lines.length < MEMO_LINES) lines.push(null);
  return lines;
}

export function HomePage(props: HomePageProps) {
  const { isManager, lane: chosenLane, onSelectLane, onOpenLane, onOpenItem, onOpenTile } = props;
  const [period, setPeriod] = useState<WorkPeriod>('today');
  const [workDone, setWorkDone] = useState<Part<WorkDone>>({});
  const [todos, setTodos] = useState<Part<Todos>>({});
  const [approvals, setApprovals] = useState<Part<TodoItem[]>>({});
  const [memos, setMemos] = useState<Part<Memo[]>>({});

  // The four loads run side by side, each filling its own card as it comes;
  // the answers of a load superseded by a newer one (or by leaving) are dropped.
  useEffect(() => {
    let current = true;
    function fill<T>(load: () => Promise<T>, set: (part: Part<T>) => void) {
      load().then(
        (value) => {
          if (current) set({ value });
        },
        () => {
          if (current) set({ failed: true });
        },
      );
    }
    fill(fetchWorkDone, setWorkDone);
    fill(fetchTodos, setTodos);
    fill(fetchMemos, setMemos);
    if (isManager) fill(fetchApprovalTodos, setApprovals);
    return () => {
      current = false;
    };
  }, [isManager]);

  const todoValue = todos.value ?? NO_TODOS;
  const approvalItems = isManager ? (approvals.value ?? NO_ITEMS) : NO_ITEMS;
  const lane = chosenLane === 'review' && !isManager ? 'lead' : chosenLane;
  const items = laneItems(todoValue, approvalItems, lane);
  const count = laneCount(todoValue, approvalItems, lane);
  const source = lane === 'review' ? approvals : todos;
  const more = homeMoreText(items.length, count);
  const counts = workDone.value?.[period];
  let laneMessage = '';
  if (source.failed) laneMessage = '待办加载失败';
  else if (source.value !== undefined && items.length === 0) laneMessage = '这个板块没有待办';
  const memoLines = memoCardLines(memos);

  const tileBadge = (tile: TileId): string | null => {
    if (tile === 'leads') return badgeText(todoValue.leadBadge);
    if (tile === 'contacts') return badgeText(todoValue.contactBadge);
    if (tile === 'team') return badgeText(approvalItems.length);
    return null;
  };

  return (
    <>
      <StageHead title="工作台" />
      <div className="stage-body stack workbench-home">
        <section className="card stack">
          <div className="row">
            <h2 className="card-title grow">已完成</h2>
            <div className="tabs">
              {WORK_PERIODS.map((p) => (
                <button
                  key={p.key}
                  type="button"
                  className={p.key === period ? 'on' : undefined}
                  aria-pressed={p.key === period}
                  onClick={() => setPeriod(p.key)}
                >
                  {p.label}
                </button>
              ))}
            </div>
          </div>
          <div className="stat-grid">
            <StatTile label="线索" value={counts?.leads} />
            <StatTile label="成交" value={counts?.deals} />
            <StatTile label="纠错" value={counts?.corrections} />
            <StatTile label="合计" value={counts?.total} />
          </div>
        </section>

        <section className="card stack">
          <div className="row">
            <h2 className="card-title grow">待办</h2>
            <div className="tabs">
              {LANE_BUTTONS.filter((b) => isManager || !b.managerOnly).map((b) => (
                <button
                  key={b.lane}
                  type="button"
                  className={b.lane === lane ? 'on' : undefined}
                  aria-pressed={b.lane === lane}
                  onClick={() => onSelectLane(b.lane)}
                >
                  {laneLabel(b.label, laneCount(todoValue, approvalItems, b.lane))}
                </button>
              ))}
            </div>
          </div>
          <div className="todo-slots">
            {laneMessage && <div className="muted todo-message">{laneMessage}</div>}
            <div className="stack todo-list clipped">
              {Array.from({ length: HOME_ROWS }, (_, i) => {
                const item = items[i];
                // A backend may send one id twice: rows are told apart by position.
                return item ? <TodoRow key={i} item={item} onOpen={onOpenItem} /> : <TodoSlot key={i} />;
              })}
            </div>
          </div>
          {more ? (
            <button type="button" className="btn small todo-more" onClick={() => onOpenLane(lane)}>
              {more}
            </button>
          ) : (
            <span className="btn small todo-more room" aria-hidden="true">
              {ROOM}
            </span>
          )}
        </section>

        <section className="card note workbench-memos" onClick={() => onOpenTile('memo')}>
          <div className="row">
            <h2 className="card-title grow">备忘</h2>
            <button type="button" className="text-btn">
              打开
            </button>
          </div>
          {memoLines.map((line, i) =>
            line === null ? (
              <div key={i} className="memo-line room" aria-hidden="true">
                {ROOM}
              </div>
            ) : (
              <div key={i} className={line.muted ? 'memo-line muted' : 'memo-line'}>
                {line.text}
              </div>
            ),
          )}
        </section>

        <div className="module-grid">
          {tilesFor(isManager).map((tile) => {
            const badge = tileBadge(tile.id);
            return (
              <button key={tile.id} type="button" className="module" onClick={() => onOpenTile(tile.id)}>
                <b>{tile.title}</b>
                <span className="meta">{tile.caption}</span>
                {badge && <span className="badge">{badge}</span>}
              </button>
            );
          })}
        </div>
      </div>
    </>
  );
}
