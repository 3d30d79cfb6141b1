// The module views shown on the stage, with what each is given.

import type { ComponentType } from 'react';
import {
  ContactResultDialog,
  DuePopup as LeadsDuePopup,
  LeadsView as LeadsModuleView,
  MessagesView as LeadsMessagesView,
  NoticesPopup as LeadsNoticesPopup,
  OrderLeadFeedbackPanel,
  ReclaimDueDialog as LeadsReclaimDueDialog,
} from '../../leads';
import {
  AssignDriverDialog,
  OrderEntryDialog,
  OrdersView as OrdersModuleView,
  RecommendationsCard,
  ReferenceCard,
  WorkScoreBadge,
  WorkScoreScreen,
  type OrderDetailSlots,
} from '../../orders';
import { AccountPage } from '../account/AccountPage';
import { WorkbenchView as WorkbenchPages } from '../workbench/WorkbenchView';
import type { Session } from '../session';
import type { LeadStart, OrderFocus } from './navigation';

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

export interface WorkbenchViewProps {
  session: Session;
  onOpenOrder: (orderId: number) => void;
  onOpenFollowing: () => void;
  onOpenReviews: () => void;
}

export interface MessagesViewProps {
  isManager: boolean;
  onOpenOrder: (orderId: number) => void;
  onOpenReviews: () => void;
  onOpenLeads: (channel: string) => void;
}

export interface AccountViewProps {
  session: Session;
  onSessionChange: (session: Session) => void;
  onLogout: () => void;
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

/** The order detail's pieces that other modules provide. */
const ORDER_DETAIL_SLOTS: OrderDetailSlots = {
  leadFeedbackPanel: OrderLeadFeedbackPanel,
  contactResultDialog: ContactResultDialog,
  referenceCard: ReferenceCard,
  driverRecommendations: RecommendationsCard,
  driverAssignDialog: AssignDriverDialog,
};

export const LeadsView: ComponentType<LeadsViewProps> = LeadsModuleView;
export const OrdersView: ComponentType<OrdersViewProps> = (props) => (
  <OrdersModuleView {...props} detailSlots={ORDER_DETAIL_SLOTS} entryDialog={OrderEntryDialog} />
);
export const WorkbenchView: ComponentType<WorkbenchViewProps> = WorkbenchPages;
export const MessagesView: ComponentType<MessagesViewProps> = LeadsMessagesView;
export const AccountView: ComponentType<AccountViewProps> = (props) => (
  <AccountPage {...props} workScoreBadge={WorkScoreBadge} workScoreScreen={WorkScoreScreen} />
);

export const NoticesPopup: ComponentType<NoticesPopupProps> = LeadsNoticesPopup;
export const ReclaimDueDialog: ComponentType<ReclaimDueDialogProps> = LeadsReclaimDueDialog;
export const DuePopup: ComponentType<DuePopupProps> = LeadsDuePopup;
