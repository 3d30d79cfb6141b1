// The detail pane of each tab: the selected record in full and its buttons.

import { Fragment } from 'react';
import {
  callActions,
  callDetailLine,
  callDetailRows,
  callName,
  noticeDetailLine,
  noticeTitle,
  notificationActions,
  notificationDetailLine,
  notificationTitle,
  type CallAction,
  type NotificationAction,
} from './listing';
import type { CallLog, Notice, NotificationItem } from './model';

export interface NotificationDetailProps {
  item: NotificationItem;
  busy: boolean;
  onAction: (item: NotificationItem, action: NotificationAction) => void;
  onDelete: (item: NotificationItem) => void;
}

export function NotificationDetail({ item, busy, onAction, onDelete }: NotificationDetailProps) {
  return (
    <div className="stack message-detail">
      <div className="meta">{notificationDetailLine(item)}</div>
      <div className="detail-title">{notificationTitle(item)}</div>
      {item.body && <div className="message-body">{item.body}</div>}
      <div className="row">
        {notificationActions(item).map((a) => (
          <button key={a.action} type="button" className="btn primary" onClick={() => onAction(item, a.action)}>
            {a.label}
          </button>
        ))}
        <button type="button" className="btn bad" disabled={busy} onClick={() => onDelete(item)}>
          删除这条
        </button>
      </div>
    </div>
  );
}

export interface NoticeDetailProps {
  notice: Notice;
  busy: boolean;
  onHide: (notice: Notice) => void;
}

export function NoticeDetail({ notice, busy, onHide }: NoticeDetailProps) {
  return (
    <div className="stack message-detail">
      <div className="meta">{noticeDetailLine(notice)}</div>
      <div className="detail-title">{noticeTitle(notice)}</div>
      {notice.body && <div className="message-body">{notice.body}</div>}
      <div className="row">
        <button type="button" className="btn" disabled={busy} onClick={() => onHide(notice)}>
          不再显示
        </button>
      </div>
    </div>
  );
}

export interface CallDetailProps {
  call: CallLog;
  busy: boolean;
  onAction: (call: CallLog, action: CallAction) => void;
}

export function CallDetail({ call, busy, onAction }: CallDetailProps) {
  const actions = callActions(call);
  return (
    <div className="stack message-detail">
      <div className="meta">{callDetailLine(call)}</div>
      <div className="detail-title">{callName(call)}</div>
      <dl className="kv">
        {callDetailRows(call).map(([label, value]) => (
          <Fragment key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </Fragment>
        ))}
      </dl>
      {actions.length > 0 && (
        <div className="row">
          {actions.map((a) => (
            <button
              key={a.action}
              type="button"
              className={a.action === 'redial' ? 'btn primary' : 'btn'}
              disabled={a.action === 'redial' && busy}
              onClick={() => onAction(call, a.action)}
            >
              {a.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
