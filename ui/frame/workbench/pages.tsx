// The pages the workbench shows in place of its home page, with what each is
// given. Each page has one slot here; a page whose screen is not written yet
// shows its title and "返回", and its screen replaces that one export.

import type { ComponentType } from 'react';
import { ContactsView, LeadsView } from '../../leads';
import {
  ClaimFeed,
  DriverFinder,
  ManualDealForm,
  ShipperLookup,
  TeamScreen,
  Watchlist,
  WorkScoreScreen,
} from '../../orders';
import { StageHead } from '../components';
import type { LeadStart } from '../shell/navigation';
import { WORKBENCH_TILES, type TileId } from './router';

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

/** A page still to come: its tile's title and the way back. */
function comingPage<P extends PageProps>(id: TileId): ComponentType<P> {
  const title = WORKBENCH_TILES.find((t) => t.id === id)?.title ?? '';
  return function ComingPage({ onBack }: P) {
    return <StageHead title={title} onBack={onBack} />;
  };
}

export const PerfPage: ComponentType<PerfPageProps> = comingPage('perf');
export const LivePage: ComponentType<LivePageProps> = ClaimFeed;
export const LeadsPage: ComponentType<LeadsPageProps> = LeadsView;
export const FindDriverPage: ComponentType<FindDriverPageProps> = DriverFinder;
export const LookupShipperPage: ComponentType<LookupShipperPageProps> = ShipperLookup;
export const WatchPage: ComponentType<WatchPageProps> = Watchlist;
export const ManualDealPage: ComponentType<ManualDealPageProps> = ManualDealForm;
export const TaskPage: ComponentType<TaskPageProps> = WorkScoreScreen;
export const ContactsPage: ComponentType<ContactsPageProps> = ContactsView;
export const MemoPage: ComponentType<MemoPageProps> = comingPage('memo');
export const CheckinPage: ComponentType<CheckinPageProps> = comingPage('checkin');
export const KnowledgePage: ComponentType<KnowledgePageProps> = comingPage('knowledge');
export const TeamPage: ComponentType<TeamPageProps> = TeamScreen;
