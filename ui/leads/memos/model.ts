// The employee's memos as records, read from the backend's untyped answer,
// and the one memo being edited.

// The workbench's memo card and this page read GET /memos by one rule.
export { readMemos, type Memo } from '../../frame/workbench/model';

/**
 * The memo in edit mode and its text as typed so far. Edits live only here:
 * the list always shows what the backend stored, so text never saved cannot
 * pass for saved.
 */
export interface MemoDraft {
  id: number;
  text: string;
}

/** The text a new memo is sent with, or null when "记下" should do nothing. */
export function newMemoText(field: string): string | null {
  const text = field.trim();
  return text === '' ? null : text;
}
