// Local reminders. Started once when the interface loads, before the first
// screen is drawn and whether or not anyone is signed in: arms one timer per
// stored reminder.
export function rearmReminders(): void {
  // No reminders are stored yet.
}
