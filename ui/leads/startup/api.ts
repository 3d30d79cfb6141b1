// The start-up reminders' backend calls.

import { apiRequest } from '../../frame/api';
import { readDueLeads, readReclaimDue, type DueLead, type ReclaimDue } from './model';

export async function fetchReclaimDue(): Promise<ReclaimDue> {
  return readReclaimDue(await apiRequest('GET', '/leads/reclaim-due'));
}

export async function fetchDueLeads(): Promise<DueLead[]> {
  return readDueLeads(await apiRequest('GET', '/leads/a/due'));
}
