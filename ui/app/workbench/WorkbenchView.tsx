// The workbench ("工作台"): its home page and the pages opened from its
// tiles and to-dos, each shown in place of the home page with "返回" back to
// it. The route lives only while the workbench is the current module; orders,
// the following list and the approvals leave it for the orders module.

import { useState } from 'react';
import type { Session } from '../../frame/session';
import { HomePage } from './HomePage';
import { LanePage } from './LanePage';
import { todoTarget, type TodoItem } from './model';
import {
  CheckinPage,
  ContactsPage,
  FindDriverPage,
  KnowledgePage,
  LeadsPage,
  LivePage,
  LookupShipperPage,
  ManualDealPage,
  MemoPage,
  PerfPage,
  TaskPage,
  TeamPage,
  WatchPage,
} from './pages';
import {
  backHome,
  contactsPageKey,
  HOME_ROUTE,
  leadsPageKey,
  openContacts,
  openLane,
  openLeads,
  openTile,
  openWatchedLead,
  selectLane,
  showPage,
  type WorkbenchRoute,
} from './router';

export interface WorkbenchViewProps {
  session: Session;
  /** Open order, open following and open reviews leave the workbench for the orders module. */
  onOpenOrder: (orderId: number) => void;
  onOpenFollowing: () => void;
  onOpenReviews: () => void;
  /** Opens on the address book with this contact open; read when the workbench is built. */
  contactFocus?: number;
}

export function WorkbenchView({ session, onOpenOrder, onOpenFollowing, onOpenReviews, contactFocus }: WorkbenchViewProps) {
  const [route, setRoute] = useState<WorkbenchRoute>(() =>
    contactFocus ? openContacts(HOME_ROUTE, contactFocus) : HOME_ROUTE,
  );
  const back = () => setRoute(backHome);

  const openItem = (item: TodoItem) => {
    const target = todoTarget(item);
    switch (target.kind) {
      case 'leads':
        return setRoute((r) => openLeads(r, target.start));
      case 'contact':
        return setRoute((r) => openContacts(r, target.contactId));
      case 'reviews':
        return onOpenReviews();
      case 'order':
        return onOpenOrder(target.orderId);
      case 'following':
        return onOpenFollowing();
    }
  };

  switch (route.page) {
    case 'home':
      return (
        <HomePage
          isManager={session.isManager}
          lane={route.lane}
          onSelectLane={(lane) => setRoute((r) => selectLane(r, lane))}
          onOpenLane={(lane) => setRoute((r) => openLane(r, lane))}
          onOpenItem={openItem}
          onOpenTile={(tile) => setRoute((r) => openTile(r, tile))}
        />
      );
    case 'lane':
      return (
        <LanePage
          key={route.lane}
          lane={route.lane}
          isManager={session.isManager}
          onBack={back}
          onOpenItem={openItem}
          onOpenPage={(page) => setRoute((r) => openTile(r, page))}
        />
      );
    case 'perf':
      return (
        <PerfPage
          onBack={back}
          onOpenOrder={onOpenOrder}
          onManualDeal={() => setRoute((r) => showPage(r, 'manual-deal'))}
        />
      );
    case 'live':
      return <LivePage onBack={back} onOpenOrder={onOpenOrder} />;
    case 'leads':
      return (
        <LeadsPage
          key={leadsPageKey(route)}
          start={route.leadStart}
          onBack={back}
          onOpenOrder={onOpenOrder}
          onOpenWorkScore={() => setRoute((r) => showPage(r, 'task'))}
        />
      );
    case 'find-driver':
      return <FindDriverPage onBack={back} />;
    case 'lookup-shipper':
      return <LookupShipperPage onBack={back} />;
    case 'watch':
      return (
        <WatchPage
          onBack={back}
          onOpenOrder={onOpenOrder}
          onOpenLead={(channel, leadId) => setRoute((r) => openWatchedLead(r, channel, leadId))}
        />
      );
    case 'manual-deal':
      return <ManualDealPage onBack={back} />;
    case 'task':
      return <TaskPage onBack={back} />;
    case 'contacts':
      return (
        <ContactsPage
          key={contactsPageKey(route)}
          isManager={session.isManager}
          focusId={route.contactFocus}
          onOpenOrder={onOpenOrder}
          onBack={back}
        />
      );
    case 'memo':
      return <MemoPage onBack={back} />;
    case 'checkin':
      return <CheckinPage onBack={back} />;
    case 'knowledge':
      return <KnowledgePage onBack={back} />;
    case 'team':
      return <TeamPage onBack={back} onOpenReviews={onOpenReviews} />;
  }
}
