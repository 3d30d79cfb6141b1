// Which orders have an action running. An order shows in two places at once
// (its card and the detail pane); both read this one flag, so a press in one
// place while the other's action runs starts nothing.

import { useCallback, useRef, useState } from 'react';

/** Runs an action of an order; answers false, without running it, while another of its actions runs. */
export type RunWhileBusy = (orderId: number, action: string, job: () => Promise<void>) => Promise<boolean>;

export interface OrderBusy {
  /** The running action of each busy order. */
  busy: ReadonlyMap<number, string>;
  whileBusy: RunWhileBusy;
}

export function useOrderBusy(): OrderBusy {
  const [busy, setBusy] = useState<ReadonlyMap<number, string>>(() => new Map());
  // Read synchronously: a second press before the redraw finds the order taken.
  const running = useRef(new Map<number, string>());
  const whileBusy = useCallback<RunWhileBusy>(async (orderId, action, job) => {
    if (running.current.has(orderId)) return false;
    running.current.set(orderId, action);
    setBusy(new Map(running.current));
    try {
      await job();
    } finally {
      running.current.delete(orderId);
      setBusy(new Map(running.current));
    }
    return true;
  }, []);
  return { busy, whileBusy };
}
