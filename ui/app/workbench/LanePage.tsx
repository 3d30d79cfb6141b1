// Every to-do of one lane, loaded afresh, with the way on to the page that
// holds the ones the backend counts but does not list.

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead } from '../../frame/components';
import { useProgressiveList } from '../../frame/progressive';
import { fetchApprovalTodos, fetchTodos } from './api';
import { laneCount, laneItems, laneMore, type TodoItem } from './model';
import type { TodoLane } from './router';
import { TodoRow } from './TodoRow';

export interface LanePageProps {
  lane: TodoLane;
  isManager: boolean;
  onBack: () => void;
  onOpenItem: (item: TodoItem) => void;
  onOpenPage: (page: 'leads' | 'contacts') => void;
}

const LANE_TITLES: Record<TodoLane, string> = {
  lead: '线索待办',
  contact: '通讯录待办',
  review: '待我审批',
  other: '其他提醒',
};

type Shown = { items: readonly TodoItem[]; count: number } | { error: string };

const NO_ITEMS: readonly TodoItem[] = [];

async function loadLane(lane: TodoLane, isManager: boolean): Promise<{ items: readonly TodoItem[]; count: number }> {
  if (lane === 'review') {
    // Only managers approve; anyone else has an empty approval lane.
    const items = isManager ? await fetchApprovalTodos() : [];
    return { items, count: items.length };
  }
  const todos = await fetchTodos();
  return { items: laneItems(todos, NO_ITEMS, lane), count: laneCount(todos, NO_ITEMS, lane) };
}

export function LanePage({ lane, isManager, onBack, onOpenItem, onOpenPage }: LanePageProps) {
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    let current = true;
    loadLane(lane, isManager).then(
      (value) => {
        if (current) setShown(value);
      },
      (e: unknown) => {
        if (current) setShown({ error: errorText(e, '待办加载失败') });
      },
    );
    return () => {
      current = false;
    };
  }, [lane, isManager]);

  const items = shown && 'items' in shown ? shown.items : NO_ITEMS;
  // Each lane is a list of its own; the page never reloads one in place.
  const rows = useProgressiveList(items, lane);
  const more = shown && 'items' in shown ? laneMore(lane, shown.items.length, shown.count) : null;

  return (
    <>
      <StageHead title={LANE_TITLES[lane]} onBack={onBack} />
      <div className="stage-body stack">
        {shown && 'error' in shown && <div className="banner bad">{shown.error}</div>}
        {shown && 'items' in shown && items.length === 0 && <div className="empty">这个板块没有待办</div>}
        {rows.length > 0 && (
          <div className="stack todo-list">
            {rows.map((item, i) => (
              // A backend may send one id twice: rows are told apart by position.
              <TodoRow key={i} item={item} onOpen={onOpenItem} />
            ))}
          </div>
        )}
        {more && (
          <button type="button" className="btn todo-more" onClick={() => onOpenPage(more.page)}>
            {more.text}
          </button>
        )}
      </div>
    </>
  );
}
