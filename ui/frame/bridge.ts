// The page's only door to the desktop host.
//
// Page → host: `window.webkit.messageHandlers.kr.postMessage({cmd, args})`
// answers a Promise that resolves with the command's JSON value or rejects
// with the host's error text.
// Host → page: the host calls the global `window.__krHostEvent(name, payload)`
// defined here, which hands the payload to every `listenHostEvent` subscriber
// of that name.
//
// No other module touches `window.webkit` or `__krHostEvent`.

export type HostArgs = Record<string, unknown>;

/** Calls one host command; resolves with its JSON value, rejects with its error text. */
export type HostInvoke = (cmd: string, args: HostArgs) => Promise<unknown>;

export type HostEventHandler = (payload: unknown) => void;

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface HostWindow {
  webkit?: { messageHandlers?: { kr?: ScriptMessageHandler } };
  __krHostEvent?: (name: unknown, payload: unknown) => void;
}

/** Shown when the page runs outside the desktop window (plain browser). */
export const NO_HOST_TEXT = '未连接到桌面程序';

let fakeHost: HostInvoke | null = null;

/** Replaces the real host by a fake one (tests only); null restores the real one. */
export function setHostForTests(fake: HostInvoke | null): void {
  fakeHost = fake;
}

function realHost(): HostInvoke | null {
  if (typeof window === 'undefined') return null;
  const handler = (window as unknown as HostWindow).webkit?.messageHandlers?.kr;
  if (!handler || typeof handler.postMessage !== 'function') return null;
  return (cmd, args) => handler.postMessage({ cmd, args });
}

// The host rejects with its error text. Some engines wrap that text in an
// Error; unwrap it so every caller sees the plain text. Anything that is
// neither stays as it is, for callers that treat non-text failures apart.
function failureValue(e: unknown): unknown {
  if (e instanceof Error) return e.message;
  return e;
}

/** Invokes a host command by name with one object of named arguments. */
export async function invoke<T = unknown>(cmd: string, args: HostArgs = {}): Promise<T> {
  const host = fakeHost ?? realHost();
  if (!host) throw NO_HOST_TEXT;
  try {
    return (await host(cmd, args)) as T;
  } catch (e) {
    throw failureValue(e);
  }
}

const handlers = new Map<string, Set<HostEventHandler>>();

/** Subscribes to a host event; returns the function that ends the subscription. */
export function listenHostEvent(name: string, handler: HostEventHandler): () => void {
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  // Wrap so the same function may subscribe twice and stop each separately.
  const entry: HostEventHandler = (payload) => handler(payload);
  set.add(entry);
  return () => {
    const current = handlers.get(name);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) handlers.delete(name);
  };
}

function deliverHostEvent(name: unknown, payload: unknown): void {
  if (typeof name !== 'string') return;
  const set = handlers.get(name);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (e) {
      // One faulty view must not keep the event from the others.
      console.error(e);
    }
  }
}

if (typeof window !== 'undefined') {
  (window as unknown as HostWindow).__krHostEvent = deliverHostEvent;
}
