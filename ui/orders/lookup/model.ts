// The shipper lookup as the interface reads it: the state of GET
// /shipper-lookups/current and the lines drawn from its past deals. The
// backend owns the state machine (none → pending → approved or rejected);
// the screen only reflects it.

import { asNumber, asObject, asObjectList, asText, phoneDigits } from '../../frame/helpers';

/** The longest mobile number the phone inputs keep. */
export const MOBILE_DIGITS = 11;

/** The fewest digits that make a usable number. */
export const MIN_LOOKUP_DIGITS = 7;

export interface LookupDeal {
  origin: string;
  dest: string;
  goods: string;
  driverName: string;
  driverPhone: string;
  plate: string;
}

export interface LookupState {
  /** "none", "pending", "approved" or "rejected"; other keys pass through. */
  status: string;
  id: number;
  message: string;
  shipperName: string;
  deals: LookupDeal[];
}

export const NO_LOOKUP: LookupState = { status: 'none', id: 0, message: '', shipperName: '', deals: [] };

/** Reads a GET /shipper-lookups/current answer. */
export function readLookupState(answer: unknown): LookupState {
  const a = asObject(answer) ?? {};
  const shipper = asObject(a.shipper) ?? {};
  return {
    status: asText(a.status) || 'none',
    id: asNumber(a.id),
    message: asText(a.message),
    shipperName: asText(shipper.name),
    deals: asObjectList(shipper.deals).map((d) => ({
      origin: asText(d.origin),
      dest: asText(d.dest),
      goods: asText(d.goods),
      driverName: asText(d.driverName),
      driverPhone: asText(d.driverPhone),
      plate: asText(d.plate),
    })),
  };
}

/** What a phone input keeps of typed or pasted text: its digits, at most eleven. */
export function mobileInput(text: string): string {
  return phoneDigits(text).slice(0, MOBILE_DIGITS);
}

const present = (text: string) => text.trim() !== '';

/** A past deal's heading: its route, else its goods, else "成交". */
export function dealRoute(deal: LookupDeal): string {
  const ends = [deal.origin, deal.dest].filter(present);
  if (ends.length > 0) return ends.join(' → ');
  return present(deal.goods) ? deal.goods : '成交';
}

/** The driver of a past deal: name, phone and plate as far as known; empty when none is. */
export function dealDriverLine(deal: LookupDeal): string {
  return [deal.driverName, deal.driverPhone, deal.plate].filter(present).join(' ');
}

/** "存入通讯录" needs a lookup the backend can name. */
export function canSaveLookup(state: LookupState): boolean {
  return state.id > 0;
}
