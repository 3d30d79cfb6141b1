// Pure rules of the account page: the device-lock answer and when its two
// password forms may be saved.

import { asObject, asText } from '../../frame/helpers';
import type { DeviceLock } from '../../frame/session';

/**
 * The device lock that POST /auth/device-lock reports. Only an exact boolean
 * true counts as on or as this computer; a missing record means off.
 */
export function deviceLockFromAnswer(answer: unknown): DeviceLock {
  const lock = asObject(asObject(answer)?.deviceLock) ?? {};
  return {
    enabled: lock.enabled === true,
    deviceName: asText(lock.deviceName),
    thisDevice: lock.thisDevice === true,
  };
}

/** The device-lock card's line. */
export function deviceLockLine(lock: DeviceLock): string {
  if (!lock.enabled) return '关闭后，这个账号可以在其他设备登录';
  return `已绑定 ${lock.deviceName || '当前电脑'}`;
}

export const PASSWORD_MIN_LENGTH = 6;

/**
 * Password length as the backend counts it: characters (code points), so a
 * character outside the basic plane counts once, not as two UTF-16 units.
 */
export function passwordLength(text: string): number {
  return [...text].length;
}

export function canSavePassword(current: string, next: string, repeat: string): boolean {
  return current !== '' && passwordLength(next) >= PASSWORD_MIN_LENGTH && repeat === next;
}

/** PIN fields hold digits only, so the length counts digits. */
export function canSavePin(current: string, next: string, repeat: string): boolean {
  return current !== '' && next.length >= 4 && repeat === next;
}
