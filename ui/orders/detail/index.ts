// The order detail pane, its dialogs and the approval pane, for the orders view.
// The card's note and correction dialogs are the detail's own, reused.

export { ApprovalPane, type ApprovalPaneProps } from './ApprovalPane';
export { CorrectionDialog, type CorrectionDialogProps } from './CorrectionDialog';
export { NoteDialog, type NoteDialogProps } from './NoteDialog';
export { OrderDetail, type OrderDetailProps } from './OrderDetail';
export type { DriverSeed, NoticeTone, OrderDetailSlots } from './types';
