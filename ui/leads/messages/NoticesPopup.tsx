// The start-up walk through unread announcements, one at a time. Every way
// of leaving the one shown (its button, "关闭", Escape, the backdrop) marks it
// read on this device; only once none is left, or none could be loaded, does
// the opener hear that the pop-up is idle — the lead reminders wait for it.

import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { errorText } from '../../frame/api';
import { Modal } from '../../frame/components';
import type { NoticesPopupProps } from '../../frame/moduleViews';
import { fetchPopupNotices, markNoticeRead } from './api';
import { popupButtonText, popupMetaLine, popupTitle } from './listing';
import type { PopupNotice } from './model';

export type { NoticesPopupProps };

export function NoticesPopup({ onIdle }: NoticesPopupProps) {
  const [notices, setNotices] = useState<PopupNotice[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [marking, setMarking] = useState(false);
  const [error, setError] = useState('');
  const idled = useRef(false);

  useEffect(() => {
    let live = true;
    fetchPopupNotices().then(
      (items) => {
        if (!live) return;
        setNotices(items);
        setLoaded(true);
      },
      () => {
        // Nothing to walk through: the reminders may start.
        if (live) setLoaded(true);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const done = loaded && notices.length === 0;
  const reportIdle = useEffectEvent(() => onIdle());
  useEffect(() => {
    if (!done || idled.current) return;
    idled.current = true;
    reportIdle();
  }, [done]);

  const shown = notices[0];
  if (!shown) return null;

  const acknowledge = async () => {
    if (marking) return;
    setMarking(true);
    setError('');
    try {
      await markNoticeRead(shown.id);
      setNotices((list) => list.filter((n) => n.id !== shown.id));
    } catch (e) {
      setError(errorText(e, '暂时无法标记已读'));
    } finally {
      setMarking(false);
    }
  };

  return (
    <Modal
      title={popupTitle(notices.length)}
      onClose={() => void acknowledge()}
      className="stack"
      closeDisabled={marking}
    >
      {shown.title && <div className="detail-title">{shown.title}</div>}
      {popupMetaLine(shown) && <div className="meta">{popupMetaLine(shown)}</div>}
      {shown.body && <div className="message-body">{shown.body}</div>}
      {error && <div className="banner bad">{error}</div>}
      <div className="row">
        <button type="button" className="btn primary" disabled={marking} onClick={() => void acknowledge()}>
          {popupButtonText(notices.length, marking)}
        </button>
      </div>
    </Modal>
  );
}
