// The small work-score button shown in the headers that open the score: the
// chosen period's percent, "评分" until it is known and for good when it
// cannot be.

import { useEffect, useState } from 'react';
import { fetchScorePeriod } from './api';
import { scorePercent } from './model';

export interface WorkScoreBadgeProps {
  onOpen: () => void;
}

export function WorkScoreBadge({ onOpen }: WorkScoreBadgeProps) {
  const [percent, setPercent] = useState<number>();

  useEffect(() => {
    let alive = true;
    fetchScorePeriod().then(
      (period) => {
        if (alive && period) setPercent(scorePercent(period));
      },
      // Fails silently: the badge keeps "评分".
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <button type="button" className="btn small" title="工作评分" onClick={onOpen}>
      {percent === undefined ? '评分' : `${percent}%`}
    </button>
  );
}
