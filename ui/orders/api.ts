// The orders list's backend calls, each answering normalised values. The
// detail pane's own calls live beside it in detail/api.ts.

import type { RevealRequest } from './drivers/reveal';
import { apiRequest } from '../frame/api';
import { asNumber, asObject, asText } from '../frame/helpers';
import {
  contactDisplayName,
  normalizeFollowUps,
  normalizeOrder,
  normalizeOrders,
  normalizeReviewItems,
  type Order,
  type OrderFollowUp,
  type ReviewItem,
} from './model';

export async function fetchOrders(query: Record<string, string>): Promise<Order[]> {
  const answer = asObject(await apiRequest('GET', '/orders', { query }));
  return normalizeOrders(answer?.items);
}

export async function fetchOrder(id: number): Promise<{ order: Order | undefined; followUps: OrderFollowUp[] }> {
  const answer = asObject(await apiRequest('GET', `/orders/${id}`));
  return { order: normalizeOrder(answer?.order), followUps: normalizeFollowUps(answer?.followUps) };
}

/**
 * What POST /orders/self takes: the dialog's texts trimmed, the phone as
 * digits; the two figures are absent when left empty and null when typed
 * but unreadable, so the backend can tell "not given" from "wrong".
 */
export interface SelfOrderBody {
  contactName: string;
  contactPhone: string;
  origin: string;
  dest: string;
  cargoName: string;
  vehicleType: string;
  vehicleLength: string;
  loadingTime: string;
  remark: string;
  weightTons?: number | null;
  freightAmount?: number | null;
}

/** Creates an order the employee follows at once; answers it, or nothing when the answer holds none. */
export async function createSelfOrder(body: SelfOrderBody): Promise<Order | undefined> {
  const answer = asObject(await apiRequest('POST', '/orders/self', { body }));
  return normalizeOrder(answer?.order);
}

export async function fetchPendingReviews(): Promise<ReviewItem[]> {
  const answer = asObject(await apiRequest('GET', '/reviews/pending'));
  return normalizeReviewItems(answer?.items);
}

/** Accepts a pending order; answers the accepted order. */
export async function acceptOrder(id: number): Promise<Order | undefined> {
  const answer = asObject(await apiRequest('POST', `/orders/${id}/accept`, { body: {} }));
  return normalizeOrder(answer?.order);
}

/** Sets one of the employee's marks; the backend refuses a body with more than one. */
export async function markOrder(
  id: number,
  mark: { pinned: boolean } | { locked: boolean } | { watched: boolean } | { note: string },
): Promise<void> {
  await apiRequest('POST', `/orders/${id}/mark`, { body: mark });
}

export async function cancelCorrection(id: number): Promise<void> {
  await apiRequest('POST', `/orders/${id}/invalid-source/cancel`, { body: {} });
}

/** What the reveal of an order's shipper number sends. */
export function shipperReveal(order: Order, purpose: 'dial' | 'assign'): RevealRequest {
  return {
    dialToken: order.contactDialToken,
    purpose,
    party: 'shipper',
    orderId: order.id,
    displayName: contactDisplayName(order),
  };
}

/** Minutes until the next claim of loads is allowed (0: now). */
export async function fetchClaimWait(): Promise<number> {
  const answer = asObject(await apiRequest('GET', '/orders/claim-feed'));
  return asNumber(answer?.waitMinutes);
}

export async function claimLoads(): Promise<{ message: string; waitMinutes: number }> {
  const answer = asObject(await apiRequest('POST', '/orders/claim-feed', { body: {} }));
  return { message: asText(answer?.message), waitMinutes: asNumber(answer?.waitMinutes) };
}
