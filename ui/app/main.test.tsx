import { act } from '@testing-library/react';
import { expect, it, vi } from 'vitest';

// What happened at start-up, in order, with the care attribute seen at each step.
const steps = vi.hoisted(() => [] as string[]);

vi.mock('../leads', () => ({
  rearmReminders: () => steps.push(`reminders care=${document.documentElement.getAttribute('data-care')}`),
}));

vi.mock('./Root', () => ({
  Root: () => {
    steps.push(`root care=${document.documentElement.getAttribute('data-care')}`);
    return null;
  },
}));

it('applies care mode, then re-arms reminders, then draws the root view', async () => {
  localStorage.setItem('kr.desktop.reading.care', '1');
  document.documentElement.removeAttribute('data-care');
  document.body.innerHTML = '<div id="root"></div>';
  await act(async () => {
    await import('./main');
  });
  expect(steps).toEqual(['reminders care=1', 'root care=1']);
});
