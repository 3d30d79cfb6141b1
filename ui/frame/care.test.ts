import { describe, expect, it } from 'vitest';
import { applyCareMode, CARE_KEY, readCareMode, setCareMode } from './care';

describe('care mode', () => {
  it.each<[string | null, string]>([
    ['1', '1'],
    ['0', '0'],
    ['true', '0'],
    ['', '0'],
    [null, '0'],
  ])('stored %j applies data-care %j', (stored, applied) => {
    localStorage.clear();
    if (stored !== null) localStorage.setItem(CARE_KEY, stored);
    applyCareMode();
    expect(document.documentElement.getAttribute('data-care')).toBe(applied);
    expect(readCareMode()).toBe(applied === '1');
  });

  it('switching stores and applies the new state', () => {
    setCareMode(true);
    expect(localStorage.getItem(CARE_KEY)).toBe('1');
    expect(document.documentElement.getAttribute('data-care')).toBe('1');
    setCareMode(false);
    expect(localStorage.getItem(CARE_KEY)).toBe('0');
    expect(document.documentElement.getAttribute('data-care')).toBe('0');
  });
});
