// The message center and the start-up announcements, for the leads module's
// index.ts to offer to the shell.

export { MessagesView, type MessagesViewProps } from './MessagesView';
export { NoticesPopup, type NoticesPopupProps } from './NoticesPopup';
