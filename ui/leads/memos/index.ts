// The memo page ("备忘录") for the workbench's "memo" page, with `onBack`
// for "返回"; it loads the memos when opened and after each change. The
// reader of GET /memos goes with it, for the workbench's memo card.

export { readMemos, type Memo } from './model';
export { MemosView, type MemosViewProps } from './MemosView';
