// Signing in and restoring the stored session.

import { apiRequest, getDeviceProfile } from './api';
import { clearSession, sessionFromAnswer, writeSession, type Session } from './session';

export const AGREEMENT_TEXT = '请先阅读并同意用户协议和隐私政策';
export const LOGIN_FAILED_TEXT = '登录失败';

/** Signs in (no token sent), stores the new session and returns it. */
export async function login(account: string, password: string): Promise<Session> {
  const profile = await getDeviceProfile();
  const answer = await apiRequest('POST', '/auth/login', {
    token: null,
    body: {
      username: account.trim(),
      password,
      deviceId: profile.id,
      deviceName: profile.name,
    },
  });
  const session = sessionFromAnswer(answer);
  if (!session.token) throw new Error(LOGIN_FAILED_TEXT);
  writeSession(session);
  return session;
}

/**
 * Refreshes a stored session with /auth/me. Any failure drops the stored
 * session and answers null, so the login screen is shown.
 */
export async function restoreSession(stored: Session): Promise<Session | null> {
  try {
    const answer = await apiRequest('GET', '/auth/me', { token: stored.token });
    const session = sessionFromAnswer(answer, stored);
    writeSession(session);
    return session;
  } catch {
    clearSession();
    return null;
  }
}
