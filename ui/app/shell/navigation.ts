// Cross-module navigation: what the shell hands to the module views.

import type { LeadStart } from '../../frame/moduleViews';

export type ModuleId = 'leads' | 'orders' | 'workbench' | 'messages' | 'mine';

export const DEFAULT_LEAD_START: LeadStart = { channel: 'live', scope: 'open' };

const RETURNING_CHANNELS = new Set(['b', 'c', 'd', 'e']);

/** The leads view at a channel's returning leads (message center, reclaim-due dialog). */
export function leadStartForChannel(channel: string): LeadStart {
  return { channel: RETURNING_CHANNELS.has(channel) ? channel : 'a', scope: 'returning' };
}

/** The leads view at one followed lead (the due pop-up). */
export function leadStartForDue(leadId: number): LeadStart {
  return { channel: 'a', scope: 'followed', leadId };
}

/** A key that changes with every new start, so the leads view is built afresh. */
export function leadViewKey(start: LeadStart, reopenCount: number): string {
  return [reopenCount, start.channel, start.scope, start.leadId ?? '', start.focusId ?? '', start.phone ?? ''].join('|');
}

/** The navigation actions the shell gives its module views. */
export interface ShellNavigation {
  openOrder: (orderId: number) => void;
  openFollowing: () => void;
  openReviews: () => void;
  openLeads: (start: LeadStart) => void;
  openLeadsByChannel: (channel: string) => void;
}
