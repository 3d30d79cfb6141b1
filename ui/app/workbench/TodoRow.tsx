// One to-do as a row card: the title with its tag, and the detail with the time below.

import { todoLine, todoTag, type TodoItem } from './model';

export function TodoRow({ item, onOpen }: { item: TodoItem; onOpen: (item: TodoItem) => void }) {
  const tag = todoTag(item.tag);
  return (
    <button type="button" className="row-card todo-row" onClick={() => onOpen(item)}>
      <span className="todo-row-head">
        <b className="todo-title">{item.title}</b>
        <span className={tag.className}>{tag.text}</span>
      </span>
      <span className="meta todo-line">{todoLine(item)}</span>
    </button>
  );
}
