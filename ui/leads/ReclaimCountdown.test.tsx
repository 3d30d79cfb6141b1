import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ReclaimCountdown } from './ReclaimCountdown';

// The reclaim times are China wall-clock texts and now an epoch time: the
// rows hold under both machine zones.
const NOW = Date.UTC(2026, 3, 30, 23, 30, 0); // 2026-05-01 07:30:00 China time

describe('reclaim countdown box', () => {
  it.each<[string, string, boolean, string, string, string]>([
    ['a row, time left', '2026-05-01 08:00:00', false, 'reclaim-countdown warn', '00:30:00', '20px'],
    ['the lead card, time left', '2026-05-01 08:00:00', true, 'reclaim-countdown large warn', '00:30:00', '28px'],
    ['the lead card, run out', '2026-05-01 07:00:00', true, 'reclaim-countdown large bad', '即将回到线索池', '28px'],
  ])('%s', (_name, reclaimAt, large, className, figures, size) => {
    const { container } = render(<ReclaimCountdown reclaimAt={reclaimAt} reclaimKind="pool" now={NOW} large={large} />);
    const box = container.firstElementChild as HTMLElement;
    expect(box.className).toBe(className);
    const shown = box.querySelector('.countdown') as HTMLElement;
    expect(shown.textContent).toBe(figures);
    expect(shown.style.fontSize).toBe(size);
    expect(box.style.color).toBe(className.endsWith('bad') ? 'var(--bad)' : 'var(--warn)');
  });

  it('draws nothing for a time it cannot count', () => {
    const { container } = render(<ReclaimCountdown reclaimAt="2026-05-01 08:00" reclaimKind="pool" now={NOW} large />);
    expect(container.innerHTML).toBe('');
  });
});
