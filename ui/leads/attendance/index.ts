// The attendance page ("打卡") for the workbench's "checkin" page: punching
// in and out on this computer and the month calendar. `onBack` is "返回";
// `now` (the interface clock by default) fixes the opening month and today.

export { AttendanceView, type AttendanceViewProps } from './AttendanceView';
