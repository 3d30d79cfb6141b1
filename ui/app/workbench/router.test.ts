import { describe, expect, it } from 'vitest';
import { DEFAULT_LEAD_START } from '../shell/navigation';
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

  it.each<[string, WorkbenchRoute, Partial<WorkbenchRoute>]>([
    [
      'a lead to-do opens the leads page at its start',
      openLeads(HOME_ROUTE, { channel: 'c', scope: 'followed', leadId: 12 }),
      { page: 'leads', leadStart: { channel: 'c', scope: 'followed', leadId: 12 } },
    ],
    [
      'a watched lead opens its channel, followed, that lead',
      openWatchedLead(DEEP, 'e', 7),
      { page: 'leads', leadStart: { channel: 'e', scope: 'followed', leadId: 7 }, contactFocus: 12 },
    ],
    ['the work score keeps the lead start', showPage(DEEP, 'task'), { page: 'task', leadStart: DEEP.leadStart }],
    ['the manual deal form', showPage(HOME_ROUTE, 'manual-deal'), { page: 'manual-deal' }],
    ['choosing a lane stays home', selectLane(HOME_ROUTE, 'other'), { page: 'home', lane: 'other' }],
    ['查看全部 opens the lane page', openLane(HOME_ROUTE, 'review'), { page: 'lane', lane: 'review' }],
  ])('%s', (_name, route, expected) => {
    expect(route).toMatchObject(expected);
  });

  it('builds the leads page afresh for another channel, scope, lead or focus only', () => {
    const at = (channel: string, scope: string, leadId?: number, focusId?: number) =>
      leadsPageKey(openLeads(HOME_ROUTE, { channel, scope, leadId, focusId }));
    expect(at('a', 'open', 5)).toBe(leadsPageKey(openLeads(DEEP, { channel: 'a', scope: 'open', leadId: 5 })));
    const keys = [
      at('a', 'open', 5),
      at('b', 'open', 5),
      at('a', 'followed', 5),
      at('a', 'open', 6),
      at('a', 'open', 5, 6),
    ];
    expect(new Set(keys).size).toBe(keys.length);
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
