// The work score screen ("工作评分"): the chosen period's percent of the
// full score and one progress bar per task. Opened from the workbench, the
// leads view and the account page; loads once and does not poll.

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead } from '../../frame/components';
import { fetchScorePeriod } from './api';
import { barPercent, periodLine, scorePercent, type TaskItem, type TaskPeriod } from './model';

export interface WorkScoreScreenProps {
  onBack: () => void;
}

function TaskRow({ item }: { item: TaskItem }) {
  return (
    <div className="row-card stack task-row">
      <div className="row">
        <div className="card-title grow">{item.label}</div>
        <span>
          {item.done}/{item.target}
        </span>
      </div>
      <div className="task-track">
        {/* Its width follows the figures and is the one style set on an element. */}
        <div data-testid="task-bar" className="task-bar" style={{ width: `${barPercent(item)}%` }} />
      </div>
      <div className="meta">
        {item.points}分 · {item.hint}
      </div>
    </div>
  );
}

export function WorkScoreScreen({ onBack }: WorkScoreScreenProps) {
  const [period, setPeriod] = useState<TaskPeriod>();
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    fetchScorePeriod().then(
      (chosen) => {
        if (alive) setPeriod(chosen);
      },
      (e: unknown) => {
        if (alive) setError(errorText(e, '加载失败'));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <div className="work-score">
      <StageHead title="工作评分" onBack={onBack} />
      <div className="stage-body stack">
        {error && <div className="banner bad">{error}</div>}
        {period && (
          <>
            <div className="card score-total">
              <div className="score-figure">{scorePercent(period)}%</div>
              <div className="meta">{periodLine(period)}</div>
            </div>
            {period.items.map((item, index) => (
              // Keys of the backend may repeat or be empty; the order is stable.
              <TaskRow key={index} item={item} />
            ))}
          </>
        )}
      </div>
    </div>
  );
}
