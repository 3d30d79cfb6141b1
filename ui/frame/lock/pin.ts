// The account's lock PIN on the backend: status, set, change, verify, reset.

import { apiRequest } from '../api';
import { asObject } from '../helpers';

/** Idle time before the screen locks itself. */
export const IDLE_MS = 300_000;

/** Activity that restarts the idle timer. */
export const ACTIVITY_EVENTS = ['mousemove', 'mousedown', 'keydown', 'wheel', 'touchstart', 'scroll'] as const;

export const PIN_MAX_LENGTH = 8;
export const PIN_RULE_TEXT = '锁屏密码需要 4–8 位数字';
export const WRONG_PIN_TEXT = '锁屏密码不对';

/** What a PIN field keeps of typed or pasted text: digits only, at most eight. */
export function pinDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, PIN_MAX_LENGTH);
}

/** The PIN rule's message, or null when the trimmed text is 4 to 8 digits. */
export function checkPin(pin: string): string | null {
  return /^\d{4,8}$/.test(pin.trim()) ? null : PIN_RULE_TEXT;
}

function requireValidPin(pin: string): void {
  const problem = checkPin(pin);
  if (problem) throw new Error(problem);
}

/** Whether the signed-in account has a PIN (only an exact `true` counts). */
export async function fetchPinStatus(token: string): Promise<boolean> {
  const answer = await apiRequest('GET', '/auth/desktop-lock', { token });
  return asObject(answer)?.desktopLockSet === true;
}

export async function setPin(pin: string): Promise<void> {
  requireValidPin(pin);
  await apiRequest('POST', '/auth/desktop-lock', { body: { pin: pin.trim() } });
}

/** Changes the PIN (the account page's form). */
export async function changePin(oldPin: string, newPin: string): Promise<void> {
  requireValidPin(newPin);
  await apiRequest('POST', '/auth/desktop-lock/change', {
    body: { oldPin: oldPin.trim(), newPin: newPin.trim() },
  });
}

/** True when the PIN is right, false when the backend says it is wrong; other failures are passed on. */
export async function verifyPin(pin: string): Promise<boolean> {
  try {
    await apiRequest('POST', '/auth/desktop-lock/verify', { body: { pin: pin.trim() } });
    return true;
  } catch (e) {
    if (e instanceof Error && (e.message.includes(WRONG_PIN_TEXT) || e.message.includes('400'))) {
      return false;
    }
    throw e;
  }
}

/** Sets a new PIN after checking the login password (taken as typed). */
export async function resetPin(loginPassword: string, newPin: string): Promise<void> {
  requireValidPin(newPin);
  await apiRequest('POST', '/auth/desktop-lock/reset', {
    body: { loginPassword, newPin: newPin.trim() },
  });
}
