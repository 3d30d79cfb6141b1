// The watchlist as the interface reads it (GET /watchlist): the contacts,
// leads and live orders the employee watches, and the lines drawn from them.
// An entry without a usable id could not be opened and is dropped.

import { asNumber, asObject, asObjectList, asText, type JsonObject } from '../../frame/helpers';

export interface WatchedContact {
  id: number;
  name: string;
  phone: string;
  label: string;
}

export interface WatchedLead {
  id: number;
  channel: string;
  channelLabel: string;
  contactName: string;
}

export interface WatchedOrder {
  id: number;
  contactName: string;
}

export interface Watchlist {
  contacts: WatchedContact[];
  leads: WatchedLead[];
  orders: WatchedOrder[];
}

function readList<T extends { id: number }>(value: unknown, read: (item: JsonObject) => T): T[] {
  return asObjectList(value)
    .map(read)
    .filter((entry) => entry.id > 0);
}

/** Reads a GET /watchlist answer. */
export function readWatchlist(answer: unknown): Watchlist {
  const a = asObject(answer) ?? {};
  return {
    contacts: readList(a.contacts, (c) => ({
      id: asNumber(c.id),
      name: asText(c.name),
      phone: asText(c.phone),
      label: asText(c.label),
    })),
    leads: readList(a.leads, (l) => ({
      id: asNumber(l.id),
      channel: asText(l.channel),
      channelLabel: asText(l.channelLabel),
      contactName: asText(l.contactName),
    })),
    orders: readList(a.orders, (o) => ({ id: asNumber(o.id), contactName: asText(o.contactName) })),
  };
}

export function isEmptyWatchlist(list: Watchlist): boolean {
  return list.contacts.length === 0 && list.leads.length === 0 && list.orders.length === 0;
}

/** A contact's row: the name (or "联系人"), then phone and label where known. */
export function contactLine(contact: WatchedContact): string {
  return [contact.name || '联系人', contact.phone, contact.label].filter((part) => part !== '').join(' · ');
}

/** The channel a watched lead opens in; a lead without one is an A lead. */
export function leadChannel(lead: WatchedLead): string {
  return lead.channel.trim() || 'a';
}
