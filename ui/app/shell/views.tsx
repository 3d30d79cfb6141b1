// The view table: the views shown on the stage, with what each is given.
// A module view's props are the contract in the base (frame/moduleViews.ts),
// which the module builds against; the assignments below check it fits.

import type { ComponentType } from 'react';
import type {
  DuePopupProps,
  LeadsViewProps,
  MessagesViewProps,
  NoticesPopupProps,
  OrdersViewProps,
  ReclaimDueDialogProps,
} from '../../frame/moduleViews';
import type { Session } from '../../frame/session';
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

export interface WorkbenchViewProps {
  session: Session;
  onOpenOrder: (orderId: number) => void;
  onOpenFollowing: () => void;
  onOpenReviews: () => void;
  /** Opens on the address book with this contact open (a row of the quick search). */
  contactFocus?: number;
}

export interface AccountViewProps {
  session: Session;
  onSessionChange: (session: Session) => void;
  onLogout: () => void;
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
