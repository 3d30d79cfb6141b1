// The workbench's pages: which one shows in place of the home page, with
// what it was opened. Types and small functions that the workbench view
// calls; the view keeps only the React state.

import type { LeadStart } from '../../frame/moduleViews';
import { DEFAULT_LEAD_START } from '../shell/navigation';

/** The tiles of the home page, each opening the page of the same name. */
export type TileId =
  | 'team'
  | 'live'
  | 'leads'
  | 'find-driver'
  | 'lookup-shipper'
  | 'watch'
  | 'manual-deal'
  | 'perf'
  | 'knowledge'
  | 'contacts'
  | 'memo'
  | 'checkin';

/** Every page the workbench shows: the home page, the tiles' pages, the work score and a to-do lane. */
export type WorkbenchPage = 'home' | TileId | 'task' | 'lane';

export type TodoLane = 'lead' | 'contact' | 'other' | 'review';

export interface WorkbenchRoute {
  page: WorkbenchPage;
  /** Where the leads page opens. */
  leadStart: LeadStart;
  /** The contact the contacts page opens on arrival; none opens none. */
  contactFocus?: number;
  /** The lane the lane page lists. */
  lane: TodoLane;
}

export const HOME_ROUTE: WorkbenchRoute = { page: 'home', leadStart: DEFAULT_LEAD_START, lane: 'lead' };

export interface WorkbenchTile {
  id: TileId;
  title: string;
  caption: string;
  managerOnly: boolean;
}

/** The tiles in their order on the home page. */
export const WORKBENCH_TILES: readonly WorkbenchTile[] = [
  { id: 'team', title: '团队管理', caption: '审核、配单和下级员工', managerOnly: true },
  { id: 'live', title: '实时货源', caption: '领取并跟进实时线索', managerOnly: false },
  { id: 'leads', title: '货主线索', caption: '挖掘客户，超时未认领回到线索池', managerOnly: false },
  { id: 'find-driver', title: '找司机', caption: '按地点、车型或车长匹配', managerOnly: false },
  { id: 'lookup-shipper', title: '查货主', caption: '提交后等管理员审核', managerOnly: false },
  { id: 'watch', title: '关注', caption: '单独跟踪的货主和线索', managerOnly: false },
  { id: 'manual-deal', title: '录业绩', caption: '不经过订单', managerOnly: false },
  { id: 'perf', title: '业绩', caption: '个人成交与服务费汇总', managerOnly: false },
  { id: 'knowledge', title: '知识库', caption: '车型、运价、话术，打电话前翻一下', managerOnly: false },
  { id: 'contacts', title: '通讯录', caption: '业务相关的货主和司机', managerOnly: false },
  { id: 'memo', title: '备忘录', caption: '待办和跟进要点', managerOnly: false },
  { id: 'checkin', title: '打卡', caption: '上下班打卡与月度考勤', managerOnly: false },
];

/** The tiles an employee sees: "团队管理" only for managers. */
export function tilesFor(isManager: boolean): WorkbenchTile[] {
  return WORKBENCH_TILES.filter((t) => isManager || !t.managerOnly);
}

/** A tile's page, opened fresh: the default lead start and no contact focus. */
export function openTile(route: WorkbenchRoute, tile: TileId): WorkbenchRoute {
  return { ...route, page: tile, leadStart: DEFAULT_LEAD_START, contactFocus: undefined };
}

/** The contacts page focused on a contact; an id of 0 (or none) focuses none. */
export function openContacts(route: WorkbenchRoute, contactId?: number): WorkbenchRoute {
  const focus = contactId !== undefined && contactId > 0 ? contactId : undefined;
  return { ...route, page: 'contacts', contactFocus: focus };
}

/** The leads page at a start (a lead to-do); built afresh whenever the start differs. */
export function openLeads(route: WorkbenchRoute, start: LeadStart): WorkbenchRoute {
  return { ...route, page: 'leads', leadStart: start };
}

/** A lead opened from the watchlist: the employee's followed leads of its channel, that lead selected. */
export function openWatchedLead(route: WorkbenchRoute, channel: string, leadId: number): WorkbenchRoute {
  return openLeads(route, { channel, scope: 'followed', leadId });
}

/** A page reached from another page (the work score, the manual deal form), with the route kept. */
export function showPage(route: WorkbenchRoute, page: WorkbenchPage): WorkbenchRoute {
  return { ...route, page };
}

/** The lane chosen on the home page's to-do card; the lane page lists the same one. */
export function selectLane(route: WorkbenchRoute, lane: TodoLane): WorkbenchRoute {
  return { ...route, lane };
}

/** The lane page of a lane ("查看全部"). */
export function openLane(route: WorkbenchRoute, lane: TodoLane): WorkbenchRoute {
  return { ...route, page: 'lane', lane };
}

/** "返回" from any page. */
export function backHome(route: WorkbenchRoute): WorkbenchRoute {
  return { ...route, page: 'home' };
}

/** A key that changes with the lead start, so the leads page is built afresh for another one. */
export function leadsPageKey(route: WorkbenchRoute): string {
  const s = route.leadStart;
  return ['leads', s.channel, s.scope, s.leadId ?? '', s.focusId ?? ''].join('|');
}

/** A key that changes with the focus, so the contacts page is built afresh for another contact. */
export function contactsPageKey(route: WorkbenchRoute): string {
  return `contacts|${route.contactFocus ?? ''}`;
}
