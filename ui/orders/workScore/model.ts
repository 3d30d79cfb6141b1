// The work score as the interface reads it: the periods of GET
// /me/task-progress, the one period shown, and the percent and bar figures
// drawn from it. The backend computes the score; nothing here adds to it.

import { asNumber, asObject, asObjectList, asText } from '../../frame/helpers';

export interface TaskItem {
  key: string;
  label: string;
  hint: string;
  done: number;
  target: number;
  points: number;
}

export interface TaskPeriod {
  key: string;
  label: string;
  total: number;
  scoreFull: number;
  items: TaskItem[];
}

function readTaskItem(item: Record<string, unknown>): TaskItem {
  return {
    key: asText(item.key),
    label: asText(item.label),
    hint: asText(item.hint),
    done: asNumber(item.done),
    target: asNumber(item.target),
    points: asNumber(item.points),
  };
}

/** Reads the `periods` of a GET /me/task-progress answer. */
export function readTaskPeriods(answer: unknown): TaskPeriod[] {
  return asObjectList(asObject(answer)?.periods).map((p) => ({
    key: asText(p.key),
    label: asText(p.label),
    total: asNumber(p.total),
    scoreFull: asNumber(p.scoreFull),
    items: asObjectList(p.items).map(readTaskItem),
  }));
}

/** The week when the backend sends one, else its first period, else none. */
export function choosePeriod(periods: TaskPeriod[]): TaskPeriod | undefined {
  return periods.find((p) => p.key === 'week') ?? periods[0];
}

/** The full score: 100 when the backend gives none, and never below 1. */
export function fullScore(period: TaskPeriod): number {
  return Math.max(1, period.scoreFull || 100);
}

/** The score as a whole percent of the full score, at most 100. */
export function scorePercent(period: TaskPeriod): number {
  return Math.min(100, Math.round((period.total / fullScore(period)) * 100));
}

/**
 * How far a task's bar is filled, 0 to 100. A target of 0 counts as 1; a
 * negative count draws an empty bar (a negative width would be dropped by the
 * engine and leave the bar full).
 */
export function barPercent(item: Pick<TaskItem, 'done' | 'target'>): number {
  const percent = Math.round((item.done / Math.max(item.target, 1)) * 100);
  return Math.min(100, Math.max(0, percent));
}

/** The period title under the percent: "本周 · 19/100 分". */
export function periodLine(period: TaskPeriod): string {
  return `${period.label || '本周'} · ${period.total}/${fullScore(period)} 分`;
}
