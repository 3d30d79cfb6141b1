// Backend calls whose answers are long lists (a thousand to-dos, hundreds of
// approvals). The host hands such an answer over as its JSON text and the
// page parses it: the web view copies a reply value to the page member by
// member, which for a thousand records cost 50-60 ms on a two-core machine,
// while one text crosses in a single copy and JSON.parse reads it in a few.
//
// Otherwise the same as apiRequest: the same arguments, the same ApiError
// values, the same end of the session on a 401.

import { ApiError, LOGOUT_EVENT, parseErrorText, type ApiOptions, type HttpMethod } from './api';
import { invoke } from './bridge';
import { clearSession, readSession } from './session';

/** What a failure says when the host gave no text (or an answer that is no JSON text). */
const FAILED = '请求失败';

/** Sends one backend call through the host, its answer coming back as text; returns the parsed answer. */
export async function apiRequestLong<T = unknown>(
  method: HttpMethod,
  path: string,
  options: ApiOptions = {},
): Promise<T> {
  const query = options.query ?? {};
  const body = method === 'GET' ? null : (options.body ?? {});
  const token = options.token !== undefined ? options.token : (readSession()?.token ?? null);
  let text: unknown;
  try {
    text = await invoke('api_call', { method, path, query, body, token, answer: 'text' });
  } catch (e) {
    const { status, message } = parseErrorText(typeof e === 'string' ? e : FAILED);
    if (status === 401 && token) {
      clearSession();
      window.dispatchEvent(new Event(LOGOUT_EVENT));
    }
    throw new ApiError(message, status);
  }
  if (typeof text !== 'string') throw new ApiError(FAILED, 0);
  try {
    return JSON.parse(text) as T;
  } catch {
    throw new ApiError(FAILED, 0);
  }
}
