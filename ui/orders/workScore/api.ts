import { apiRequest } from '../../frame/api';
import { choosePeriod, readTaskPeriods, type TaskPeriod } from './model';

/** The period the work score shows, or none when the backend sends no period. */
export async function fetchScorePeriod(): Promise<TaskPeriod | undefined> {
  return choosePeriod(readTaskPeriods(await apiRequest('GET', '/me/task-progress')));
}
