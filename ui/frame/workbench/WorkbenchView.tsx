// The workbench ("工作台"): its home page and the pages opened from its
// tiles, each shown in place of the home page with "返回" back to it. The
// route lives only while the workbench is the current module.

import { useState, type ReactNode } from 'react';
import { ContactsView } from '../../leads';
import { StageHead } from '../components';
import type { Session } from '../session';
import { backHome, contactsPageKey, HOME_ROUTE, openTile, tilesFor, type WorkbenchRoute } from './router';

export interface WorkbenchViewProps {
  session: Session;
  /** Open order, open following and open reviews leave the workbench for the orders module. */
  onOpenOrder: (orderId: number) => void;
  onOpenFollowing: () => void;
  onOpenReviews: () => void;
}

interface PageContext {
  route: WorkbenchRoute;
  props: WorkbenchViewProps;
  back: () => void;
}

/** The pages the workbench shows so far; the home page offers a tile for each. */
const PAGES: Partial<Record<WorkbenchRoute['page'], (ctx: PageContext) => ReactNode>> = {
  contacts: ({ route, props, back }) => (
    <ContactsView
      key={contactsPageKey(route)}
      isManager={props.session.isManager}
      focusId={route.contactFocus}
      onOpenOrder={props.onOpenOrder}
      onBack={back}
    />
  ),
};

export function WorkbenchView(props: WorkbenchViewProps) {
  const [route, setRoute] = useState<WorkbenchRoute>(HOME_ROUTE);
  const back = () => setRoute(backHome);

  const page = route.page === 'home' ? undefined : PAGES[route.page];
  if (page) return <>{page({ route, props, back })}</>;

  const tiles = tilesFor(props.session.isManager).filter((t) => PAGES[t.id] !== undefined);
  return (
    <>
      <StageHead title="工作台" />
      <div className="stage-body stack">
        <div className="module-grid">
          {tiles.map((tile) => (
            <button
              key={tile.id}
              type="button"
              className="module"
              onClick={() => setRoute((r) => openTile(r, tile.id))}
            >
              <b>{tile.title}</b>
              <span className="meta">{tile.caption}</span>
            </button>
          ))}
        </div>
      </div>
    </>
  );
}
