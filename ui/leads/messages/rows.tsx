// The rows of the three lists. Each is memoised: selecting a row, typing the
// work phone or a busy action elsewhere redraws only the rows it changes.

import { memo } from 'react';
import { shortTime } from '../../frame/helpers';
import {
  callName,
  callRowLines,
  noticeKindLabel,
  noticeRowMeta,
  noticeTitle,
  notificationTag,
  notificationTitle,
  partyLabel,
} from './listing';
import type { CallLog, Notice, NotificationItem } from './model';

function rowClass(active: boolean): string {
  return active ? 'row-card pick active message-row' : 'row-card pick message-row';
}

export interface NotificationRowProps {
  item: NotificationItem;
  active: boolean;
  /** Its delete is running: the button waits. */
  busy: boolean;
  onSelect: (item: NotificationItem) => void;
  onDelete: (item: NotificationItem) => void;
}

function NotificationRowView({ item, active, busy, onSelect, onDelete }: NotificationRowProps) {
  const tag = notificationTag(item);
  // A row holding a button cannot be a button itself: a press anywhere on it
  // selects it, and its title is the button the keyboard reaches.
  return (
    <div className={rowClass(active)} onClick={() => onSelect(item)}>
      <div className="row message-row-head">
        <button type="button" className="card-title grow row-open" aria-pressed={active}>
          {notificationTitle(item)}
        </button>
        <span className={tag.className}>{tag.text}</span>
        <button
          type="button"
          className="btn bad small"
          disabled={busy}
          onClick={(event) => {
            // Deleting is no selecting.
            event.stopPropagation();
            onDelete(item);
          }}
        >
          删除
        </button>
      </div>
      {item.body && <div className="clip">{item.body}</div>}
      <div className="meta">{shortTime(item.createdAt)}</div>
    </div>
  );
}

export const NotificationRow = memo(NotificationRowView);

export interface NoticeRowProps {
  notice: Notice;
  active: boolean;
  onSelect: (notice: Notice) => void;
}

function NoticeRowView({ notice, active, onSelect }: NoticeRowProps) {
  return (
    <button type="button" className={rowClass(active)} aria-pressed={active} onClick={() => onSelect(notice)}>
      <div className="row message-row-head">
        <div className="card-title grow">{noticeTitle(notice)}</div>
        <span className="tag">{noticeKindLabel(notice.kind)}</span>
      </div>
      {notice.body && <div className="clip">{notice.body}</div>}
      <div className="meta">{noticeRowMeta(notice)}</div>
    </button>
  );
}

export const NoticeRow = memo(NoticeRowView);

export interface CallRowProps {
  call: CallLog;
  active: boolean;
  onSelect: (call: CallLog) => void;
}

function CallRowView({ call, active, onSelect }: CallRowProps) {
  const lines = callRowLines(call);
  return (
    <button type="button" className={rowClass(active)} aria-pressed={active} onClick={() => onSelect(call)}>
      <div className="row message-row-head">
        <div className="card-title grow">{callName(call)}</div>
        <span className="tag">{partyLabel(call.party)}</span>
      </div>
      {lines.who && <div className="meta">{lines.who}</div>}
      {lines.what && <div className="meta">{lines.what}</div>}
    </button>
  );
}

export const CallRow = memo(CallRowView);
