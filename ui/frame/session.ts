// The signed-in employee as the interface keeps it, persisted in the web
// view's local storage. Only login, the restore call, the work-status switch
// and the device-lock switch write it, always as a whole record.

import { asFlag, asNumber, asObject, asText, type JsonObject } from './helpers';

export const SESSION_KEY = 'kr.desktop.session';

export interface DeviceLock {
  enabled: boolean;
  deviceName: string;
  thisDevice: boolean;
}

export interface Session {
  token: string;
  expiresIn: number;
  id: number;
  username: string;
  displayName: string;
  groupType: string;
  permissions: string[];
  workStatus: string;
  pendingAcceptCount: number;
  isManager: boolean;
  deviceLock: DeviceLock;
}

function storage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

function readDeviceLock(value: unknown): DeviceLock {
  const lock = asObject(value) ?? {};
  return {
    enabled: asFlag(lock.enabled),
    deviceName: asText(lock.deviceName),
    thisDevice: asFlag(lock.thisDevice),
  };
}

function textList(value: unknown): string[] | undefined {
  return Array.isArray(value) ? value.map((item) => String(item)) : undefined;
}

// A stored record read back field by field, so a hand-edited or older value
// still yields a well-typed session.
function normaliseStored(obj: JsonObject): Session {
  const groupType = asText(obj.groupType);
  return {
    token: asText(obj.token),
    expiresIn: asNumber(obj.expiresIn),
    id: asNumber(obj.id),
    username: asText(obj.username),
    displayName: asText(obj.displayName),
    groupType,
    permissions: textList(obj.permissions) ?? [],
    workStatus: asText(obj.workStatus) || 'accepting',
    pendingAcceptCount: asNumber(obj.pendingAcceptCount),
    isManager: asFlag(obj.isManager) || groupType.toLowerCase() === 'manager',
    deviceLock: readDeviceLock(obj.deviceLock),
  };
}

/** The stored session, or null when absent, unreadable or without a token. */
export function readSession(): Session | null {
  const raw = storage()?.getItem(SESSION_KEY);
  if (raw === null || raw === undefined) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return null;
  }
  const obj = asObject(parsed);
  if (!obj || asText(obj.token) === '') return null;
  return normaliseStored(obj);
}

/** Stores the session as JSON; null removes it. */
export function writeSession(session: Session | null): void {
  const store = storage();
  if (!store) return;
  if (session === null) store.removeItem(SESSION_KEY);
  else store.setItem(SESSION_KEY, JSON.stringify(session));
}

const signedOutListeners = new Set<() => void>();

/**
 * Calls `listener` whenever the session ends: the employee logs out or the
 * backend ends the session (the 401 path clears it too). Areas that keep
 * per-employee data in memory for the page's life drop it here, so the next
 * employee in the same window never sees it. Answers the unsubscribe.
 */
export function onSignedOut(listener: () => void): () => void {
  signedOutListeners.add(listener);
  return () => signedOutListeners.delete(listener);
}

export function clearSession(): void {
  writeSession(null);
  for (const listener of [...signedOutListeners]) listener();
}

/**
 * Builds a session from a /auth/login or /auth/me answer. Empty, zero or
 * missing values fall back to the previous session's, except the pending
 * count and the device lock, which always follow this answer.
 */
export function sessionFromAnswer(answer: unknown, previous?: Session | null): Session {
  const top = asObject(answer) ?? {};
  const employee = asObject(top.employee) ?? {};
  const prev = previous ?? undefined;
  const groupType = asText(employee.groupType) || prev?.groupType || '';
  return {
    token: asText(top.token) || prev?.token || '',
    expiresIn: asNumber(top.expiresIn) || prev?.expiresIn || 0,
    id: asNumber(employee.id) || prev?.id || 0,
    username: asText(employee.username) || prev?.username || '',
    displayName: asText(employee.displayName) || prev?.displayName || '',
    groupType,
    permissions: textList(employee.permissions) ??
      textList(employee.taskrailPermissions) ?? [...(prev?.permissions ?? [])],
    workStatus: asText(employee.workStatus) || prev?.workStatus || 'accepting',
    pendingAcceptCount: asNumber(top.pendingAcceptCount),
    isManager: asFlag(employee.isManager) || groupType.toLowerCase() === 'manager',
    deviceLock: readDeviceLock(top.deviceLock),
  };
}
