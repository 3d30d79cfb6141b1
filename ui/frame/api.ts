// The views' way to the host: backend calls, image upload, device profile,
// file saving and host events. Host error texts become ApiError values.

import { invoke, listenHostEvent } from './bridge';
import { asObject, asText, type JsonObject } from './helpers';
import { clearSession, readSession } from './session';

export { listenHostEvent };

/** Window event: the session ended (a 401 on a call sent with a token). */
export const LOGOUT_EVENT = 'kr-logout';
/** Window event: lock the screen now. */
export const MANUAL_LOCK_EVENT = 'kr-manual-lock';

export const SESSION_EXPIRED_TEXT = '登录已失效，请重新登录';

/** A failed backend call: the text to show and the status read from the host's error text. */
export class ApiError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/** The error's message when it is an error value with one, else the view's own fallback. */
export function errorText(e: unknown, fallback: string): string {
  return e instanceof Error && e.message !== '' ? e.message : fallback;
}

/** Splits a host error text "<digits>:<message>" into status and message. */
export function parseErrorText(text: string): { status: number; message: string } {
  const match = /^(\d+):([\s\S]*)$/.exec(text);
  if (!match) return { status: 0, message: text };
  return { status: Number(match[1]), message: match[2] ?? '' };
}

export type HttpMethod = 'GET' | 'POST';

export interface ApiOptions {
  query?: JsonObject;
  body?: unknown;
  /** A text or null sends exactly that; leaving it out sends the stored session's token. */
  token?: string | null;
  /**
   * For answers that are long lists (a thousand to-dos, hundreds of
   * approvals): the host hands the answer over as its JSON text and it is
   * parsed here. The web view copies a reply value into the page member by
   * member, which for a thousand records cost 50-60 ms on a two-core machine;
   * one text crosses in a single copy and JSON.parse reads it in a few.
   */
  asText?: boolean;
}

/** What a failure says when the host gave no text (or a text answer that is no JSON). */
const FAILED = '请求失败';

/** Sends one backend call through the host and returns its JSON answer untouched. */
export async function apiRequest<T = unknown>(
  method: HttpMethod,
  path: string,
  options: ApiOptions = {},
): Promise<T> {
  const query = options.query ?? {};
  const body = method === 'GET' ? null : (options.body ?? {});
  const token = options.token !== undefined ? options.token : (readSession()?.token ?? null);
  let answer: unknown;
  try {
    answer = await invoke('api_call', {
      method,
      path,
      query,
      body,
      token,
      ...(options.asText ? { answer: 'text' } : {}),
    });
  } catch (e) {
    const { status, message } = parseErrorText(typeof e === 'string' ? e : FAILED);
    if (status === 401 && token) {
      clearSession();
      window.dispatchEvent(new Event(LOGOUT_EVENT));
    }
    throw new ApiError(message, status);
  }
  if (!options.asText) return answer as T;
  if (typeof answer !== 'string') throw new ApiError(FAILED, 0);
  try {
    return JSON.parse(answer) as T;
  } catch {
    throw new ApiError(FAILED, 0);
  }
}

function readAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      const comma = url.indexOf(',');
      resolve(comma < 0 ? url : url.slice(comma + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

/**
 * Uploads a picked image for the given purpose. Fails with an ApiError when
 * signed out or when the file cannot be read; a failure of the host command
 * reaches the caller as the host's error text itself.
 */
export async function uploadImageFile(file: File, purpose: string): Promise<unknown> {
  const token = readSession()?.token ?? '';
  if (!token) throw new ApiError(SESSION_EXPIRED_TEXT, 401);
  let dataB64: string;
  try {
    dataB64 = await readAsBase64(file);
  } catch {
    throw new ApiError('图片无法读取', 0);
  }
  return invoke('upload_image', {
    token,
    purpose,
    fileName: file.name || 'image.jpg',
    contentType: file.type || 'image/jpeg',
    dataB64,
  });
}

export interface DeviceProfile {
  id: string;
  name: string;
}

/** This computer's device id and name. */
export async function getDeviceProfile(): Promise<DeviceProfile> {
  const answer = asObject(await invoke('device_profile')) ?? {};
  return { id: asText(answer.id), name: asText(answer.name) };
}

/** Offers a save dialog for a text file; answers the host's value (true, or false on cancel). */
export function saveTextFile(defaultName: string, contents: string): Promise<unknown> {
  return invoke('save_text_file', { defaultName, contents });
}

/**
 * Saves a file the page made straight into the downloads folder, never over
 * another file; answers the name it was saved under, rejects with the
 * host's error text when it could not be saved.
 */
export async function saveDownload(fileName: string, contents: string): Promise<string> {
  return asText(await invoke('save_download', { fileName, contents }));
}

/**
 * Has the host forget the user's refusal of notifications, so that the
 * page's next permission request asks again. Call it in the click that asks.
 */
export async function forgetNotificationRefusal(): Promise<void> {
  await invoke('forget_notification_refusal');
}
