// The number reveal every screen of the orders area uses: a dial token goes
// to the backend with why the number is wanted and whose it is, the digits
// come back. Also the page-wide cache of revealed driver numbers.

import { apiRequest } from '../../frame/api';
import { asObject, asText } from '../../frame/helpers';
import { onSignedOut } from '../../frame/session';

/** Fewer digits than this are no number. */
export const MIN_PHONE_DIGITS = 7;

export interface RevealRequest {
  dialToken: string;
  /** "dial" to call or copy the number; "assign" to work the order with it. */
  purpose: 'dial' | 'assign';
  party: 'shipper' | 'driver';
  /** The order concerned; left out in the driver finder. */
  orderId?: number;
  /** The person's name as the screen shows it. */
  displayName: string;
}

/**
 * Exchanges a dial token for a number and answers its digits only. A short
 * answer is passed on as it is: each caller decides what counts as a number
 * and which text says it is missing.
 */
export async function revealNumber(request: RevealRequest): Promise<string> {
  const body: Record<string, unknown> = {
    dialToken: request.dialToken,
    purpose: request.purpose,
    party: request.party,
    displayName: request.displayName,
  };
  if (request.orderId !== undefined) body.orderId = request.orderId;
  const answer = asObject(await apiRequest('POST', '/calls/reveal', { body }));
  return digitsOf(asText(answer?.phone));
}

export function digitsOf(text: string): string {
  return text.replace(/\D/g, '');
}

/** A shown number still holding the mask is not a number yet. */
export function isMasked(phone: string): boolean {
  return phone.includes('*');
}

/**
 * Revealed driver numbers by driver key (its dial token, else its phone),
 * shared by every order shown in this sign-in: a driver revealed once shows
 * unmasked on later orders without another reveal. Emptied when the session
 * ends, so the next employee in this window starts without them.
 */
const revealedDrivers = new Map<string, string>();
onSignedOut(() => revealedDrivers.clear());

export const driverNumberCache = {
  get(key: string): string | undefined {
    return revealedDrivers.get(key);
  },
  set(key: string, digits: string): void {
    revealedDrivers.set(key, digits);
  },
  /** The cached numbers among `keys`, for a card that has just loaded. */
  pick(keys: Iterable<string>): Map<string, string> {
    const found = new Map<string, string>();
    for (const key of keys) {
      const digits = revealedDrivers.get(key);
      if (digits !== undefined) found.set(key, digits);
    }
    return found;
  },
  clear(): void {
    revealedDrivers.clear();
  },
};
