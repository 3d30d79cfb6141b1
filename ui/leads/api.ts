// The leads list's backend calls, each answering normalised values. The
// feedback panels' own calls live beside them in feedback/.

import { apiRequest } from '../frame/api';
import { asObject } from '../frame/helpers';
import { readChannels, readCounts, readLeads, type Lead, type LeadChannel, type LeadCounts } from './model';

/** One answer of GET /leads, as the view shows and caches it. */
export interface LeadList {
  /** The user's channels, `live` first. */
  channels: LeadChannel[];
  items: Lead[];
  counts: LeadCounts;
}

export async function fetchLeads(query: Record<string, string>): Promise<LeadList> {
  const answer = asObject(await apiRequest('GET', '/leads', { query }));
  return {
    channels: readChannels(answer?.channels),
    items: readLeads(answer?.items),
    counts: readCounts(answer?.counts),
  };
}

/** Claims a pool lead for the employee. */
export async function claimLead(id: number): Promise<void> {
  await apiRequest('POST', `/leads/${id}/claim`, { body: {} });
}

/** Watches or unwatches a lead; the path's "a" serves every scoped channel. */
export async function setLeadWatched(id: number, watched: boolean): Promise<void> {
  await apiRequest('POST', `/leads/a/${id}/flags`, { body: { watched } });
}
