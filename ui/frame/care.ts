// The larger-type care mode: a per-computer preference applied to the root
// element as data-care="1" or "0".

export const CARE_KEY = 'kr.desktop.reading.care';

export function readCareMode(): boolean {
  try {
    return window.localStorage.getItem(CARE_KEY) === '1';
  } catch {
    return false;
  }
}

export function applyCareMode(on: boolean = readCareMode()): void {
  document.documentElement.setAttribute('data-care', on ? '1' : '0');
}

/** Stores and applies the preference. */
export function setCareMode(on: boolean): void {
  try {
    window.localStorage.setItem(CARE_KEY, on ? '1' : '0');
  } catch {
    // Storage unavailable: the change still applies for this run.
  }
  applyCareMode(on);
}
