import { describe, expect, it } from 'vitest';
import { contactLine, leadChannel, readWatchlist } from './model';

describe('watchlist', () => {
  it('keeps only entries with an id above 0, in every list', () => {
    const ids = [{ id: 3 }, { id: 0 }, { id: -2 }, { name: '无编号' }, { id: 'x' }, { id: '7' }, 'junk'];
    const list = readWatchlist({ contacts: ids, leads: ids, orders: ids });
    expect(list.contacts.map((c) => c.id)).toEqual([3, 7]);
    expect(list.leads.map((l) => l.id)).toEqual([3, 7]);
    expect(list.orders.map((o) => o.id)).toEqual([3, 7]);
  });

  it('reads a missing or broken answer as three empty lists', () => {
    expect(readWatchlist({ contacts: 'none', leads: null })).toEqual({ contacts: [], leads: [], orders: [] });
  });

  it.each([
    ['all fields', { name: '王总', phone: '13900001111', label: '老客户' }, '王总 · 13900001111 · 老客户'],
    ['no name', { name: '', phone: '13900001111', label: '' }, '联系人 · 13900001111'],
    ['name only', { name: '王总', phone: '', label: '' }, '王总'],
  ])('contact row: %s', (_name, fields, line) => {
    expect(contactLine({ id: 1, ...fields })).toBe(line);
  });

  it.each([
    ['its own channel', 'e', 'e'],
    ['empty: an A lead', '', 'a'],
    ['blank: an A lead', '  ', 'a'],
  ])('a lead opens in %s', (_name, channel, opened) => {
    expect(leadChannel({ id: 1, channel, channelLabel: '', contactName: '' })).toBe(opened);
  });
});
