// The leads module as the rest of the interface sees it; no other folder
// imports a file of ui/leads but this one.
//
// - `LeadsView`: the leads page ("货主线索" / "客户开拓"), opened at a
//   `LeadStart`. It embeds the claim feed for the live channel (its rows go
//   to `onOpenOrder`), shows "返回" when given `onBack`, and opens the work
//   score through `onOpenWorkScore`, or in its own place without one. The
//   shell builds it afresh for every new start.
// - `ContactsView`: the address book ("通讯录") of shippers and drivers,
//   with "返回" when given `onBack`. `isManager` adds the team toggle,
//   transfers and the handover; `focusId` opens that contact on arrival (the
//   host builds the view afresh per focus); the related orders dialog's rows
//   go to `onOpenOrder`.
// - `ReclaimCountdown`: the time until a lead goes back to the pool or out of
//   the employee's hands, drawn at the `now` it is given (the caller's
//   one-second clock); `large` is the lead card's form.
// - `OrderLeadFeedbackPanel` ({order, onSaved}) and `ContactResultDialog`
//   ({order, onClose, onSaved, onFindTruck, onCorrection}): the order
//   detail's slots for an order that came from a lead; `onSaved` hands over
//   the text the detail shows before it reloads the order.
// - `ReclaimDueDialog` ({onVisibleChange, onOpen(channel)}) and `DuePopup`
//   ({onOpen(leadId)}): the start-up reminders the shell mounts after the
//   notices. The dialog checks on mount and whenever the window comes back
//   into view, and reports whether it shows after its first check and on
//   every change; the shell builds the pop-up only while it does not.
// - `rearmReminders`: the start-up hook (main.tsx), run before the first
//   screen whether or not anyone is signed in; it asks for notification
//   permission and arms the stored local reminders.
// - `scheduleLeadReminder`, `scheduleAppointmentReminder`: a local
//   notification 30 minutes before an agreed time; they resolve to what was
//   done (stored with notifications allowed, stored without, or nothing
//   stored for a time too near or past), so the caller says only that.
//   `cancelAppointmentReminders` drops a contact appointment's reminders.
// - `downloadCalendarFile`: the same appointment as an .ics file with its own
//   30-minute alarm, saved by the host in the downloads folder; resolves to
//   saved, failed, or none (a time that does not read or has passed).
// - `ensureNotificationPermission`: whether notifications may show (asks an
//   undecided user). `notificationState` and `askNotificationsAgain` (from a
//   click; the host first forgets an earlier refusal): the account page's
//   system-notification card.
// - `MessagesView` ({isManager, onOpenOrder, onOpenReviews, onOpenLeads}):
//   the message center ("消息") with notifications, announcements and call
//   logs; `onOpenLeads` takes a channel key ("去跟进" gives a).
// - `NoticesPopup` ({onIdle}): the start-up walk through unread
//   announcements; `onIdle` is called once, when none is left to show (or
//   none could be loaded), and the shell starts the lead reminders then.
// - `MemosView` ({onBack}): the employee's memos ("备忘录"), written, edited
//   and deleted on the backend. `readMemos` and `Memo`: the reader of a
//   GET /memos answer, for the workbench's memo card, which reads the same list.
// - `AttendanceView` ({onBack, now?}): punching in and out on this computer
//   ("打卡") and the month calendar; `now` fixes the opening month and today.
// - `PerformanceView` ({onBack, onOpenOrder, onManualDeal?}): the day's and
//   month's deals ("业绩"); a recent deal's row opens its order, and "录业绩"
//   shows only with `onManualDeal`.
// - `KnowledgeView` ({onBack}): the employee handbook ("员工知识库"), its
//   module list, search and module pages; compiled in, it calls no host.
// - For the window's quick search, which asks the lists' own searches:
//   `fetchLeads` with `leadsQuery` (GET /leads of one channel; its answer
//   also lists the employee's channels, `LIVE_CHANNEL` first) and the row's
//   lines (`leadName`, `leadTag`, `leadRoute`, `leadMetaLine`);
//   `fetchContacts` with `contactsQuery`, and `contactName`, `rowPhoneLine`
//   (the number as the row shows it: masked where the backend masks it) and
//   `KIND_LABELS` for a contact's row.

export {
  askNotificationsAgain,
  cancelAppointmentReminders,
  downloadCalendarFile,
  ensureNotificationPermission,
  notificationState,
  rearmReminders,
  scheduleAppointmentReminder,
  scheduleLeadReminder,
} from './reminders';
export { ContactsView, type ContactsViewProps } from './contacts/ContactsView';
export { fetchContacts } from './contacts/api';
export { contactsQuery, rowPhoneLine } from './contacts/contacts';
export { contactName, KIND_LABELS, type Contact, type ContactKind } from './contacts/model';
export { fetchLeads, type LeadList } from './api';
export { leadMetaLine, leadName, leadRoute, leadsQuery, leadTag } from './listing';
export { LIVE_CHANNEL, type Lead, type LeadChannel } from './model';
export { LeadsView, type LeadsViewProps } from './LeadsView';
export { ReclaimCountdown, type ReclaimCountdownProps } from './ReclaimCountdown';
export { ContactResultDialog, OrderLeadFeedbackPanel } from './feedback';
export { DuePopup, type DuePopupProps } from './startup/DuePopup';
export { ReclaimDueDialog, type ReclaimDueDialogProps } from './startup/ReclaimDueDialog';
export { MessagesView, NoticesPopup, type MessagesViewProps, type NoticesPopupProps } from './messages';
export { MemosView, readMemos, type Memo, type MemosViewProps } from './memos';
export { AttendanceView, type AttendanceViewProps } from './attendance';
export { PerformanceView, type PerformanceViewProps } from './performance';
export { KnowledgeView, type KnowledgeViewProps } from './knowledge';
