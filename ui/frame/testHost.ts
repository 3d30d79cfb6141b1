// A scripted stand-in for the desktop host, for tests.

import { vi } from 'vitest';
import { setHostForTests, type HostArgs } from './bridge';

export interface HostCall {
  cmd: string;
  args: HostArgs;
}

export type HostReply = (args: HostArgs) => unknown;

/**
 * Installs a fake host. `replies` maps a command name (or "api_call METHOD
 * PATH") to a function whose return value resolves the call; a function that
 * throws rejects it with what it threw. Unscripted calls reject with "0:无应答".
 */
export function installFakeHost(replies: Record<string, HostReply> = {}) {
  const calls: HostCall[] = [];
  const handler = vi.fn(async (cmd: string, args: HostArgs) => {
    calls.push({ cmd, args });
    const key = cmd === 'api_call' ? `api_call ${String(args.method)} ${String(args.path)}` : cmd;
    const reply = replies[key] ?? replies[cmd];
    if (!reply) throw '0:无应答';
    return reply(args);
  });
  setHostForTests(handler);
  return {
    calls,
    replies,
    apiCalls: (path?: string) =>
      calls.filter((c) => c.cmd === 'api_call' && (path === undefined || c.args.path === path)),
  };
}

export function removeFakeHost(): void {
  setHostForTests(null);
}

/** A promise with its resolve and reject handles, to finish a host call when a test chooses. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A host reply that fails the way the host does: with its error text ("<status>:<message>"). */
export const hostError =
  (text: string): HostReply =>
  () => {
    throw text;
  };

/**
 * Backend texts named like what every plain object inherits: a status, stage
 * or kind spelt so must read as any other unknown key, never as the
 * inherited function or prototype.
 */
export const INHERITED_NAMES = ['constructor', 'toString', '__proto__', 'hasOwnProperty', 'valueOf'] as const;
