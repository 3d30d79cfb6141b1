// The pages the workbench shows in place of its home page, with what each is
// given. Each page has one slot here, filled by the screen of the module that
// owns it.

import type { ComponentType } from 'react';
import type { LeadStart } from '../../frame/moduleViews';
import { AttendanceView, ContactsView, KnowledgeView, LeadsView, MemosView, PerformanceView } from '../../leads';
import {
  ClaimFeed,
  DriverFinder,
  ManualDealForm,
  ShipperLookup,
  TeamScreen,
  Watchlist,
  WorkScoreScreen,
} from '../../orders';

/** Every page leads back to the home page. */
interface PageProps {
  onBack: () => void;
}

export interface PerfPageProps extends PageProps {
  onOpenOrder: (orderId: number) => void;
  onManualDeal: () => void;
}

export interface LivePageProps extends PageProps {
  onOpenOrder: (orderId: number) => void;
}

export interface LeadsPageProps extends PageProps {
  start: LeadStart;
  onOpenOrder: (orderId: number) => void;
  onOpenWorkScore: () => void;
}

export type FindDriverPageProps = PageProps;
export type LookupShipperPageProps = PageProps;

export interface WatchPageProps extends PageProps {
  onOpenOrder: (orderId: number) => void;
  onOpenLead: (channel: string, leadId: number) => void;
}

export interface ManualDealPageProps extends PageProps {
  /** A deal source key to start on. */
  initialSource?: string;
}
export type TaskPageProps = PageProps;

export interface ContactsPageProps extends PageProps {
  isManager: boolean;
  focusId?: number;
  onOpenOrder: (orderId: number) => void;
}

export type MemoPageProps = PageProps;
export type CheckinPageProps = PageProps;
export type KnowledgePageProps = PageProps;

export interface TeamPageProps extends PageProps {
  onOpenReviews: () => void;
}

export const PerfPage: ComponentType<PerfPageProps> = PerformanceView;
export const LivePage: ComponentType<LivePageProps> = ClaimFeed;
export const LeadsPage: ComponentType<LeadsPageProps> = LeadsView;
export const FindDriverPage: ComponentType<FindDriverPageProps> = DriverFinder;
export const LookupShipperPage: ComponentType<LookupShipperPageProps> = ShipperLookup;
export const WatchPage: ComponentType<WatchPageProps> = Watchlist;
export const ManualDealPage: ComponentType<ManualDealPageProps> = ManualDealForm;
export const TaskPage: ComponentType<TaskPageProps> = WorkScoreScreen;
export const ContactsPage: ComponentType<ContactsPageProps> = ContactsView;
export const MemoPage: ComponentType<MemoPageProps> = MemosView;
export const CheckinPage: ComponentType<CheckinPageProps> = AttendanceView;
export const KnowledgePage: ComponentType<KnowledgePageProps> = KnowledgeView;
export const TeamPage: ComponentType<TeamPageProps> = TeamScreen;
