// One order in the list: route, people and goods, number and deadline,
// the hint that matters most, and the quick actions of its status.

import { memo, useState } from 'react';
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
  type OrderTone,
} from './listing';
import type { Order } from './model';

export interface OrderCardProps {
  order: Order;
  active: boolean;
  /** The order's running action, if any: every button waits for it. */
  busy: string | undefined;
  /** Whether the order's planned callback has come ("该回访"): the view decides it for the whole list. */
  callbackDue: boolean;
  onOpen: (order: Order) => void;
  onAction: (order: Order, action: CardAction) => void;
}

// A tone's colours reach its cards through a class of one shared style sheet,
// never through each card's style attribute: WebKitGTK kept memory for cards
// that had carried a style attribute long after they were gone (a few hundred
// KB each time the list was drawn, without end).
const toneClasses = new Map<string, string>();
let toneSheet: HTMLStyleElement | null = null;
const COLOUR = /^#[0-9a-f]{3,8}$/i;

/** The class that gives a card the tone's colours; its rule is added on first use. */
function toneClass(tone: OrderTone): string {
  if (toneSheet === null || !toneSheet.isConnected) {
    toneSheet = document.createElement('style');
    document.head.appendChild(toneSheet);
    toneClasses.clear();
  }
  const colours = [tone.fg, tone.soft, tone.bar, tone.bg];
  const key = colours.join(' ');
  let name = toneClasses.get(key);
  if (name !== undefined) return name;
  name = `tone-${toneClasses.size + 1}`;
  toneClasses.set(key, name);
  // The colours are the program's own; anything else would be left out, not written into the sheet.
  if (colours.every((c) => COLOUR.test(c))) {
    toneSheet.append(
      `.order-card.${name}{--tone-fg:${tone.fg};--tone-soft:${tone.soft};--tone-bar:${tone.bar};--tone-bg:${tone.bg}}\n`,
    );
  }
  return name;
}

function OrderCardView({ order, active, busy, callbackDue, onOpen, onAction }: OrderCardProps) {
  const [ranOut, setRanOut] = useState(false);
  const tone = orderTone(order);
  const counting = msUntil(order.deadlineAt, 0) !== undefined;
  const late = order.deadlineExpired || (counting && ranOut);
  const hint = cardHint(order, callbackDue);
  const buttons = cardButtons(order, busy);
  const accept = buttons.find((b) => b.action === 'accept');
  const others = buttons.filter((b) => b.action !== 'accept');

  let className = `row-card pick tone order-card ${toneClass(tone)}`;
  if (active) className += ' active';
  if (order.pinned) className += ' pinned';

  // A card holding buttons cannot be a button itself: a press anywhere on it
  // opens the order, and its title is the button the keyboard reaches.
  return (
    <div className={className} onClick={() => onOpen(order)}>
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
