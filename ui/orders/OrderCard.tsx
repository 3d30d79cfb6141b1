// One order in the list: route, people and goods, number and deadline,
// the hint that matters most, and the quick actions of its status.

import { memo, useState, type CSSProperties } from 'react';
import { msUntil } from '../frame/helpers';
import { Countdown } from './Countdown';
import {
  cardButtons,
  cardDetailLines,
  cardHint,
  cardNumberLine,
  cardPartyLine,
  hasDeadlineText,
  orderTone,
  routeText,
  type CardAction,
} from './listing';
import type { Order } from './model';

export interface OrderCardProps {
  order: Order;
  active: boolean;
  /** The order's running action, if any: every button waits for it. */
  busy: string | undefined;
  /** The moment the list was loaded: callback-due hints are read against it. */
  now: number;
  onOpen: (order: Order) => void;
  onAction: (order: Order, action: CardAction) => void;
}

function OrderCardView({ order, active, busy, now, onOpen, onAction }: OrderCardProps) {
  const [ranOut, setRanOut] = useState(false);
  const tone = orderTone(order);
  const counting = msUntil(order.deadlineAt, 0) !== undefined;
  const late = order.deadlineExpired || (counting && ranOut);
  const hint = cardHint(order, now);
  const buttons = cardButtons(order, busy);
  const accept = buttons.find((b) => b.action === 'accept');
  const others = buttons.filter((b) => b.action !== 'accept');

  const style = {
    '--tone-fg': tone.fg,
    '--tone-soft': tone.soft,
    '--tone-bar': tone.bar,
    '--tone-bg': tone.bg,
  } as CSSProperties;

  let className = 'row-card pick tone order-card';
  if (active) className += ' active';
  if (order.pinned) className += ' pinned';

  // A card holding buttons cannot be a button itself: a press anywhere on it
  // opens the order, and its title is the button the keyboard reaches.
  return (
    <div className={className} style={style} onClick={() => onOpen(order)}>
      <div className="order-card-head">
        <button type="button" className="card-title grow row-open" aria-pressed={active}>
          {routeText(order)}
        </button>
        <div className="order-card-tags">
          {order.greenChannel && <span className="tag green">绿通</span>}
          {order.selfEntered && <span className="tag mine">自录</span>}
          {order.pinned && <span className="tag accent">置顶</span>}
          <span className={late ? 'tag bad' : 'tag tone'}>{tone.badge}</span>
        </div>
      </div>
      <div className="meta">{cardPartyLine(order)}</div>
      <div className="meta">
        {cardNumberLine(order)}
        {hasDeadlineText(order) && (
          <>
            {' · '}
            <Countdown deadlineAt={order.deadlineAt} label={order.deadlineLabel} onRunOut={setRanOut} />
          </>
        )}
      </div>
      {cardDetailLines(order).map((line) => (
        <div key={line.text} className={line.className}>
          {line.text}
        </div>
      ))}
      {hint && <div className={hint.className}>{hint.text}</div>}
      {buttons.length > 0 && (
        // The action area is the card's own: its clicks never open the order.
        <div className="order-card-actions" onClick={(event) => event.stopPropagation()}>
          {accept && (
            <button
              type="button"
              className="btn primary small block"
              disabled={accept.disabled}
              onClick={() => onAction(order, 'accept')}
            >
              {accept.label}
            </button>
          )}
          {others.map((b) => (
            <button
              key={b.action}
              type="button"
              className={b.action === 'call' || b.action === 'cancelCorrection' ? 'btn small' : 'text-btn'}
              disabled={b.disabled}
              onClick={() => onAction(order, b.action)}
            >
              {b.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Memoised: typing in the filters or a busy action on another order leaves the card alone. */
export const OrderCard = memo(OrderCardView);
