// Drivers recommended for an order, as read from the backend's untyped
// answer. No React, no host call.

import { asNumber, asObject, asObjectList, asOptionalNumber, asText } from '../../frame/helpers';

export interface DriverRecommendation {
  /** Possibly masked ("138****8000"); never empty. */
  phone: string;
  name: string;
  plate: string;
  dialToken: string;
  vehicleLength: string;
  /** The latest trip's places joined by " → ", or empty. */
  route: string;
  /** Why the backend picked this driver: at most three reasons joined by " · ". */
  reasons: string;
  /** Deals this driver already ran for the order's shipper. */
  priorDealCount: number;
  /** Service fees earned with this driver on those deals. */
  feeMin: number | undefined;
  feeMax: number | undefined;
}

const SHOWN_REASONS = 3;

function reasonsText(value: unknown): string {
  if (!Array.isArray(value)) return '';
  return value
    .map(asText)
    .filter((reason) => reason !== '')
    .slice(0, SHOWN_REASONS)
    .join(' · ');
}

/** One recommendation, or null when it has no phone to work with. */
export function normalizeDriverRecommendation(value: unknown): DriverRecommendation | null {
  const r = asObject(value);
  if (!r) return null;
  const phone = asText(r.phone);
  if (phone.trim() === '') return null;
  const route = [asText(r.latestOrigin), asText(r.latestDest)].filter((place) => place.trim() !== '');
  return {
    phone,
    name: asText(r.name),
    plate: asText(r.plate),
    dialToken: asText(r.dialToken),
    vehicleLength: asText(r.vehicleLength),
    route: route.join(' → '),
    reasons: reasonsText(r.matchReasons),
    priorDealCount: asNumber(r.priorDealCount),
    feeMin: asOptionalNumber(r.feeMin),
    feeMax: asOptionalNumber(r.feeMax),
  };
}

/** Reads a GET /orders/{id}/driver-recommendations answer, keeping the backend's order. */
export function normalizeDriverRecommendations(answer: unknown): DriverRecommendation[] {
  const out: DriverRecommendation[] = [];
  for (const item of asObjectList(asObject(answer)?.items)) {
    const recommendation = normalizeDriverRecommendation(item);
    if (recommendation) out.push(recommendation);
  }
  return out;
}

/**
 * What a revealed number is filed under: the dial token, else the phone. The
 * same driver recommended on another order keeps the same key.
 */
export function driverKey(driver: { dialToken: string; phone: string }): string {
  return driver.dialToken || driver.phone;
}
