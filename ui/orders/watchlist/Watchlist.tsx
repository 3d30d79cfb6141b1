// The watchlist ("关注"): the address-book contacts, leads and live orders
// the employee watches. Leads open in the leads view among the followed
// ones, orders in the orders view; contacts are listed only. Loads once when
// opened and does not poll.

import { useEffect, useState } from 'react';
import { errorText } from '../../frame/api';
import { StageHead } from '../../frame/components';
import { fetchWatchlist } from './api';
import { contactLine, isEmptyWatchlist, leadChannel, type Watchlist as WatchlistData } from './model';

export interface WatchlistProps {
  onBack: () => void;
  onOpenOrder: (orderId: number) => void;
  onOpenLead: (channel: string, leadId: number) => void;
}

export function Watchlist({ onBack, onOpenOrder, onOpenLead }: WatchlistProps) {
  const [list, setList] = useState<WatchlistData>();
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    fetchWatchlist().then(
      (loaded) => {
        if (alive) setList(loaded);
      },
      (e: unknown) => {
        if (alive) setError(errorText(e, '加载失败'));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <div className="watchlist">
      <StageHead title="关注" onBack={onBack} />
      <div className="stage-body stack">
        {error && <div className="banner bad">{error}</div>}
        {list && isEmptyWatchlist(list) && <div className="empty">还没有关注</div>}
        {list && list.contacts.length > 0 && (
          <section className="stack watch-group">
            <h2 className="meta">通讯录</h2>
            {list.contacts.map((c, index) => (
              // The backend may repeat an entry; its order is stable.
              <div key={index} className="card watch-contact">
                {contactLine(c)}
              </div>
            ))}
          </section>
        )}
        {list && list.leads.length > 0 && (
          <section className="stack watch-group">
            <h2 className="meta">线索</h2>
            {list.leads.map((lead, index) => (
              <button
                key={index}
                type="button"
                className="row-card row"
                onClick={() => onOpenLead(leadChannel(lead), lead.id)}
              >
                <span className="card-title grow">{lead.contactName || '货主'}</span>
                {(lead.channelLabel || lead.channel) && (
                  <span className="tag">{lead.channelLabel || lead.channel}</span>
                )}
              </button>
            ))}
          </section>
        )}
        {list && list.orders.length > 0 && (
          <section className="stack watch-group">
            <h2 className="meta">实时货源</h2>
            {list.orders.map((o, index) => (
              <button key={index} type="button" className="row-card" onClick={() => onOpenOrder(o.id)}>
                <span className="card-title">{o.contactName || '货源'}</span>
              </button>
            ))}
          </section>
        )}
      </div>
    </div>
  );
}
