// Finding drivers: the finder's matches on route and truck, and the name,
// plate or phone search of the assignment dialog. Readers of both answers,
// the queries they are asked with, and the two calls.

import { apiRequest } from '../../frame/api';
import { asObject, asObjectList, asText, type JsonObject } from '../../frame/helpers';
import type { Order } from '../model';
import { readLength } from '../parser';

/** Truck types the finder offers, in the order shown. */
export const TRUCK_TYPES = [
  '高栏',
  '厢式',
  '平板',
  '冷藏',
  '自卸',
  '罐车',
  '高低板',
  '飞翼车',
  '面包车',
  '集装箱',
  '爬梯',
] as const;

/** Truck lengths in metres, shown followed by "米". */
export const TRUCK_LENGTHS = ['4.2', '6.8', '9.6', '13', '17.5'] as const;

/** The backend cuts place names here; longer ones are cut before they are sent. */
const PLACE_MAX_CHARS = 64;

/** A driver whose recent trips fit the finder's route and truck. */
export interface DriverMatch {
  name: string;
  /** Usually masked; the dial token reveals it. */
  phone: string;
  dialToken: string;
  vehicleLength: string;
  plate: string;
  latestOrigin: string;
  latestDest: string;
  matchReasons: string[];
}

/** A row of the assignment dialog's driver search. */
export interface DriverSearchResult {
  phone: string;
  name: string;
  plate: string;
  dialToken: string;
}

export interface MatchFilters {
  origin: string;
  dest: string;
  /** A truck type or length not chosen is empty. */
  vehicleType: string;
  vehicleLength: string;
}

/** A reason the backend gave, as text; numbers count, anything else is no reason. */
function reasonText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

function readMatch(item: JsonObject): DriverMatch {
  const reasons = Array.isArray(item.matchReasons) ? item.matchReasons : [];
  return {
    name: asText(item.name),
    phone: asText(item.phone),
    dialToken: asText(item.dialToken),
    vehicleLength: asText(item.vehicleLength),
    plate: asText(item.plate),
    latestOrigin: asText(item.latestOrigin),
    latestDest: asText(item.latestDest),
    matchReasons: reasons.map(reasonText).filter((r) => r !== ''),
  };
}

/** Reads a GET /drivers/match answer. */
export function normalizeDriverMatches(answer: unknown): DriverMatch[] {
  return asObjectList(asObject(answer)?.items).map(readMatch);
}

/** Reads a GET /drivers/search answer; a row without a phone cannot be assigned and is dropped. */
export function normalizeDriverSearchResults(answer: unknown): DriverSearchResult[] {
  const out: DriverSearchResult[] = [];
  for (const item of asObjectList(asObject(answer)?.items)) {
    const phone = asText(item.phone);
    if (phone === '') continue;
    out.push({ phone, name: asText(item.name), plate: asText(item.plate), dialToken: asText(item.dialToken) });
  }
  return out;
}

function placeText(text: string): string {
  return [...text.trim()].slice(0, PLACE_MAX_CHARS).join('');
}

/** The finder's query: only what was typed or chosen is sent. */
export function matchQuery(filters: MatchFilters): JsonObject {
  const query: JsonObject = {};
  const origin = placeText(filters.origin);
  const dest = placeText(filters.dest);
  if (origin) query.origin = origin;
  if (dest) query.dest = dest;
  if (filters.vehicleType) query.vehicleType = filters.vehicleType;
  if (filters.vehicleLength) query.vehicleLength = filters.vehicleLength;
  return query;
}

/**
 * The order's truck length as read from its 车长 ("9米6" is "9.6米"), "" when
 * it holds none: a self-entered order's 车长 is free text, and the search
 * wants a length, not the employee's note.
 */
function lengthRead(vehicleLength: string): string {
  const metres = readLength(vehicleLength);
  return metres === undefined ? '' : `${metres}米`;
}

/** The dialog's query: the typed text, ranked by the order's own route and truck. */
export function searchQuery(text: string, order: Pick<Order, 'origin' | 'dest' | 'vehicleLength'>): JsonObject {
  return { q: text.trim(), origin: order.origin, dest: order.dest, vehicleLength: lengthRead(order.vehicleLength) };
}

export async function fetchDriverMatches(filters: MatchFilters): Promise<DriverMatch[]> {
  return normalizeDriverMatches(await apiRequest('GET', '/drivers/match', { query: matchQuery(filters) }));
}

export async function searchDrivers(text: string, order: Order): Promise<DriverSearchResult[]> {
  return normalizeDriverSearchResults(await apiRequest('GET', '/drivers/search', { query: searchQuery(text, order) }));
}
