// The leads module as the rest of the interface sees it; no other folder
// imports a file of ui/leads but this one.
//
// - `rearmReminders`: the start-up hook (main.tsx), run before the first
//   screen whether or not anyone is signed in; it asks for notification
//   permission and arms the stored local reminders.
// - `scheduleLeadReminder`, `scheduleAppointmentReminder`: a local
//   notification 30 minutes before an agreed time; they resolve to whether
//   notifications may show, so the caller can pick its success text.
//   `cancelAppointmentReminders` drops a contact appointment's reminders.
// - `downloadCalendarFile`: the same appointment as an .ics download with its
//   own 30-minute alarm; false when the time text does not read.
// - `ensureNotificationPermission`: whether notifications may show (asks an
//   undecided user).

export {
  cancelAppointmentReminders,
  downloadCalendarFile,
  ensureNotificationPermission,
  rearmReminders,
  scheduleAppointmentReminder,
  scheduleLeadReminder,
} from './reminders';
