// What the app hands the module views it places: where the leads and orders
// views open, and the props of each view the shell mounts. The modules build
// their views against these types and the app's view table checks that each
// view fits, so neither side imports the other's files for them.

import type { Session } from './session';

/** Where the leads view opens. */
export interface LeadStart {
  channel: string;
  scope: string;
  leadId?: number;
  focusId?: number;
  /** A phone search (4 to 11 digits) applied on arrival: the quick search's lead shows among its own. */
  phone?: string;
}

/**
 * What the orders view shows on arrival. An order opens on the following
 * tab, or on `tab` when it was found on another one (the quick search).
 */
export type OrderFocus = { orderId: number; tab?: string } | { following: true } | { reviews: true };

export interface LeadsViewProps {
  start: LeadStart;
  onOpenOrder: (orderId: number) => void;
  /** Shows "返回" in the page header (the workbench's page router). */
  onBack?: () => void;
  /** Opens the work score from the header badge; without it the score opens in place. */
  onOpenWorkScore?: () => void;
}

export interface OrdersViewProps {
  session: Session;
  focus: OrderFocus | null;
  onFocusConsumed: () => void;
}

export interface MessagesViewProps {
  isManager: boolean;
  onOpenOrder: (orderId: number) => void;
  onOpenReviews: () => void;
  onOpenLeads: (channel: string) => void;
}

// The start-up pop-ups, mounted over the stage after sign-in in this order.
export interface NoticesPopupProps {
  /** Nothing (more) to show: the lead reminders may start. */
  onIdle: () => void;
}

export interface ReclaimDueDialogProps {
  onVisibleChange: (visible: boolean) => void;
  onOpen: (channel: string) => void;
}

export interface DuePopupProps {
  onOpen: (leadId: number) => void;
  onSettled?: () => void;
}
