import { describe, expect, it } from 'vitest';
import { DEFAULT_LEAD_START } from '../shell/navigation';
import {
  backHome,
  contactsPageKey,
  HOME_ROUTE,
  openContacts,
  openTile,
  tilesFor,
  WORKBENCH_TILES,
  type WorkbenchRoute,
} from './router';

// A route somewhere inside the workbench, carrying a lead start and a contact focus.
const DEEP: WorkbenchRoute = {
  page: 'leads',
  leadStart: { channel: 'b', scope: 'returning', leadId: 88 },
  contactFocus: 12,
  lane: 'contact',
};

describe('workbench router', () => {
  it('starts at home with the default lead start, no focus and the lead lane', () => {
    expect(HOME_ROUTE).toEqual({ page: 'home', leadStart: DEFAULT_LEAD_START, lane: 'lead' });
  });

  it('opens a tile fresh: the default lead start and no contact focus, the lane kept', () => {
    expect(openTile(DEEP, 'contacts')).toEqual({
      page: 'contacts',
      leadStart: DEFAULT_LEAD_START,
      contactFocus: undefined,
      lane: 'contact',
    });
  });

  it.each<[string, number | undefined, number | undefined]>([
    ['a contact id', 42, 42],
    ['0', 0, undefined],
    ['none', undefined, undefined],
  ])('opens the contacts page focused on %s', (_name, id, focus) => {
    const route = openContacts(HOME_ROUTE, id);
    expect([route.page, route.contactFocus]).toEqual(['contacts', focus]);
  });

  it('goes back home from any page and keeps what the next page may need', () => {
    expect(backHome(DEEP)).toEqual({ ...DEEP, page: 'home' });
  });

  it('builds the contacts page afresh for another focus only', () => {
    const keys = [openContacts(HOME_ROUTE, 5), openContacts(DEEP, 5), openContacts(HOME_ROUTE, 6), openTile(DEEP, 'contacts')].map(
      contactsPageKey,
    );
    expect(keys[0]).toBe(keys[1]);
    expect(new Set(keys).size).toBe(3);
  });

  it('shows 团队管理 to managers only, the tiles in their order', () => {
    expect(WORKBENCH_TILES.map((t) => t.title)).toEqual([
      '团队管理',
      '实时货源',
      '货主线索',
      '找司机',
      '查货主',
      '关注',
      '录业绩',
      '业绩',
      '知识库',
      '通讯录',
      '备忘录',
      '打卡',
    ]);
    expect(tilesFor(true)).toHaveLength(12);
    expect(tilesFor(false).map((t) => t.id)).not.toContain('team');
    expect(tilesFor(false)).toHaveLength(11);
  });
});
