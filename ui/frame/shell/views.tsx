// The module views shown on the stage, with what each is given.

import type { ComponentType } from 'react';
import { ClaimFeed, OrdersView as OrdersModuleView } from '../../orders';
import { StageHead } from '../components';
import type { Session } from '../session';
import type { LeadStart, OrderFocus } from './navigation';

export interface LeadsViewProps {
  start: LeadStart;
  onOpenOrder: (orderId: number) => void;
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

// Until the leads view lands, its page shows the claim feed it will embed.
export const LeadsView: ComponentType<LeadsViewProps> = ({ onOpenOrder }) => (
  <>
    <StageHead title="货主线索" />
    <ClaimFeed onOpenOrder={onOpenOrder} />
  </>
);
export const OrdersView: ComponentType<OrdersViewProps> = OrdersModuleView;
export const WorkbenchView: ComponentType<WorkbenchViewProps> = () => <StageHead title="工作台" />;
export const MessagesView: ComponentType<MessagesViewProps> = () => <StageHead title="消息" />;
export const AccountView: ComponentType<AccountViewProps> = () => <StageHead title="我的" />;
