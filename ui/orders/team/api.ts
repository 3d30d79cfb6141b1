import { apiRequest } from '../../frame/api';
import { asObject } from '../../frame/helpers';
import { normalizeReviewItems, type ReviewItem } from '../model';
import {
  normalizePool,
  normalizeSubordinates,
  normalizeTeam,
  type PoolDemand,
  type Subordinate,
  type TeamFigures,
  type TeamMember,
} from './model';

export interface TeamDesk {
  reviews: ReviewItem[];
  pool: PoolDemand[];
  subordinates: Subordinate[];
  figures: TeamFigures;
  members: TeamMember[];
}

/** The four lists at once; one failed call fails the whole load. */
export async function fetchTeamDesk(): Promise<TeamDesk> {
  const [reviews, pool, subordinates, team] = await Promise.all([
    apiRequest('GET', '/reviews/pending'),
    // Only the first page of the pool is ever shown.
    apiRequest('GET', '/employee/dispatch/pool', { query: { page: '1', pageSize: '20' } }),
    apiRequest('GET', '/employee/subordinates'),
    apiRequest('GET', '/employee/team'),
  ]);
  const overview = normalizeTeam(team);
  return {
    reviews: normalizeReviewItems(asObject(reviews)?.items),
    pool: normalizePool(pool),
    subordinates: normalizeSubordinates(subordinates),
    figures: overview.figures,
    members: overview.members,
  };
}

export function approveReview(item: ReviewItem): Promise<unknown> {
  return apiRequest('POST', `/reviews/${item.id}/approve`, { body: { type: item.reviewType } });
}

export function rejectReview(item: ReviewItem, reason: string): Promise<unknown> {
  return apiRequest('POST', `/reviews/${item.id}/reject`, { body: { type: item.reviewType, reason } });
}

export function assignDemand(demandId: number, employeeId: number): Promise<unknown> {
  return apiRequest('POST', '/employee/dispatch/assign', { body: { demandId, employeeId } });
}

export function resetDeviceLock(memberId: number): Promise<unknown> {
  return apiRequest('POST', `/employee/subordinates/${memberId}/device-lock/reset`, { body: {} });
}
