// The attendance page's backend calls. A punch carries this computer's
// device id: the backend takes punches only from the calling device.

import { apiRequest, getDeviceProfile } from '../../frame/api';
import {
  readMonth,
  readToday,
  loadedSchedule,
  type AttendanceDay,
  type AttendanceMonth,
  type WorkSchedule,
} from './model';

export interface AttendanceLoad extends AttendanceMonth {
  today: AttendanceDay | null;
  /** Undefined when neither answer names one. */
  schedule: WorkSchedule | undefined;
}

/** Today's record and the month's days at once; one failed call fails the load. */
export async function fetchAttendance(month: string): Promise<AttendanceLoad> {
  const [todayAnswer, monthAnswer] = await Promise.all([
    apiRequest('GET', '/attendance/today'),
    apiRequest('GET', '/attendance/month', { query: { month } }),
  ]);
  return {
    ...readMonth(monthAnswer, month),
    today: readToday(todayAnswer),
    schedule: loadedSchedule(todayAnswer, monthAnswer),
  };
}

export async function punch(): Promise<void> {
  const { id: deviceId } = await getDeviceProfile();
  await apiRequest('POST', '/attendance/punch', { body: { deviceId } });
}
