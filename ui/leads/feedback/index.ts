// The feedback panels: what an employee records after calling a lead's
// shipper. The leads view shows `LeadCard` (scoped channels) and
// `A1FeedbackPanel` (claimed a1 leads) under its detail; the order detail
// takes `OrderLeadFeedbackPanel` and `ContactResultDialog` as slots.

export { A1FeedbackPanel, type A1FeedbackPanelProps } from './A1FeedbackPanel';
export { ContactResultDialog, type ContactResultDialogProps } from './ContactResultDialog';
export { LeadCard, type LeadCardProps } from './LeadCard';
export { OrderLeadFeedbackPanel, type OrderLeadFeedbackPanelProps } from './OrderLeadFeedbackPanel';
