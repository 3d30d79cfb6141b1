// The manager's desk ("团队管理") as records: loads of the dispatch pool,
// the subordinates a load can go to, the team's figures and its members.
// The backend's answers come in untyped; each reader drops entries without
// a usable id and puts every field on its fallback.

import { asNumber, asObject, asObjectList, asText } from '../../frame/helpers';

/** A load waiting in the dispatch pool (配单池). */
export interface PoolDemand {
  id: number;
  demandNo: string;
  shipperName: string;
  origin: string;
  dest: string;
  /** None when the backend sends no freight. */
  freightAmount?: number;
}

/** An employee a load can be handed to. */
export interface Subordinate {
  id: number;
  name: string;
}

export interface TeamFigures {
  todayDeals: number;
  monthDeals: number;
  pendingAccept: number;
  following: number;
}

export interface TeamMember {
  id: number;
  displayName: string;
  deviceLockEnabled: boolean;
  pendingAccept: number;
  following: number;
}

/** The pool list sits in `data.items`, or in `items` when `data` is no object. */
export function normalizePool(answer: unknown): PoolDemand[] {
  const top = asObject(answer);
  const holder = asObject(top?.data) ?? top;
  const out: PoolDemand[] = [];
  for (const d of asObjectList(holder?.items)) {
    const id = asNumber(d.id);
    if (!(id > 0)) continue;
    // Only a missing freight is "none": a value that does not read as a
    // number still counts, as zero.
    const freight = d.freightAmount;
    out.push({
      id,
      demandNo: asText(d.demandNo),
      shipperName: asText(d.shipperName),
      origin: asText(d.origin),
      dest: asText(d.dest),
      freightAmount: freight === undefined || freight === null ? undefined : asNumber(freight),
    });
  }
  return out;
}

/** The list is `items`, else `data` as a list, else `data.items`. */
export function normalizeSubordinates(answer: unknown): Subordinate[] {
  const top = asObject(answer);
  let list: unknown = top?.items;
  if (!Array.isArray(list)) list = Array.isArray(top?.data) ? top.data : asObject(top?.data)?.items;
  const out: Subordinate[] = [];
  for (const s of asObjectList(list)) {
    const id = asNumber(s.id);
    if (!(id > 0)) continue;
    out.push({ id, name: asText(s.displayName) || asText(s.display_name) || `员工${id}` });
  }
  return out;
}

export interface TeamOverview {
  figures: TeamFigures;
  members: TeamMember[];
}

/** The `/employee/team` answer: the `team` figures and the member `items`. */
export function normalizeTeam(answer: unknown): TeamOverview {
  const top = asObject(answer);
  const team = asObject(top?.team);
  const members: TeamMember[] = [];
  for (const m of asObjectList(top?.items)) {
    const id = asNumber(m.id);
    if (!(id > 0)) continue;
    members.push({
      id,
      displayName: asText(m.displayName),
      deviceLockEnabled: m.deviceLockEnabled === true,
      pendingAccept: asNumber(m.pendingAccept),
      following: asNumber(m.following),
    });
  }
  return {
    figures: {
      todayDeals: asNumber(asObject(team?.today)?.dealCount),
      monthDeals: asNumber(asObject(team?.month)?.dealCount),
      pendingAccept: asNumber(team?.pendingAccept),
      following: asNumber(team?.following),
    },
    members,
  };
}

/** The audit tab's button: the pending count follows only when there is one. */
export function auditTabLabel(pending: number): string {
  return pending > 0 ? `审核 ${pending}` : '审核';
}
