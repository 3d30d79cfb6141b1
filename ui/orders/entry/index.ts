// The self-entered order dialog ("录入订单") for the orders view's
// `entryDialog`: it reads a pasted chat message into the order form, posts
// the corrected form and hands the created order to `onCreated`.
// `ENTRY_FILLED` names the mark set once a filled form has been painted.

export { ENTRY_FILLED, OrderEntryDialog, type OrderEntryDialogProps } from './OrderEntryDialog';
