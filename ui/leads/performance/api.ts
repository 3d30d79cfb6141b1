// The performance page's one backend call.

import { apiRequest } from '../../frame/api';
import { readPerformance, type Performance } from './model';

export async function fetchPerformance(): Promise<Performance> {
  return readPerformance(await apiRequest('GET', '/me/performance'));
}
