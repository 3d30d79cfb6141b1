import { describe, expect, it } from 'vitest';
import { formatMoney } from '../../frame/helpers';
import { normalizePool, normalizeSubordinates, normalizeTeam } from './model';

// No clock and no zone: every row holds under both machine zones.

const DEMAND = { id: 4, demandNo: 'XQ-4', shipperName: '张三', origin: '苏州', dest: '成都', freightAmount: 3200 };

describe('pool demands', () => {
  it.each<[string, unknown, number[]]>([
    ['data holding items', { data: { items: [DEMAND], total: 1 } }, [4]],
    ['top-level items', { items: [DEMAND] }, [4]],
    ['data a list, not an object: items beside it', { data: [{ id: 9 }], items: [DEMAND] }, [4]],
    ['ids not above 0 dropped', { items: [{ id: 0 }, { id: -2 }, { id: 'x' }, { id: '6' }] }, [6]],
    ['no list at all', { data: { total: 0 } }, []],
    ['not an object', 'oops', []],
  ])('%s', (_name, answer, ids) => {
    expect(normalizePool(answer).map((d) => d.id)).toEqual(ids);
  });

  it.each<[string, unknown, string]>([
    ['missing', undefined, '—'],
    ['null', null, '—'],
    ['empty text', '', '¥0'],
    ['unreadable text', 'abc', '¥0'],
    ['decimal text', '1500.5', '¥1,500.5'],
    ['number', 3200, '¥3,200'],
  ])('freight %s shows %s', (_name, freightAmount, shown) => {
    const [demand] = normalizePool({ items: [{ ...DEMAND, freightAmount }] });
    expect(formatMoney(demand?.freightAmount)).toBe(shown);
  });

  it('puts text fields on their fallbacks', () => {
    expect(normalizePool({ items: [{ id: 1, origin: 5, dest: null }] })).toEqual([
      { id: 1, demandNo: '', shipperName: '', origin: '', dest: '', freightAmount: undefined },
    ]);
  });
});

describe('subordinates', () => {
  const A = { id: 3, displayName: '李娜' };
  it.each<[string, unknown, [number, string][]]>([
    ['items list', { items: [A] }, [[3, '李娜']]],
    ['data list', { data: [A] }, [[3, '李娜']]],
    ['items of the data object', { data: { items: [A] } }, [[3, '李娜']]],
    ['items not a list: data list used', { items: { 0: A }, data: [A] }, [[3, '李娜']]],
    ['snake-case name', { items: [{ id: 5, display_name: '王五' }] }, [[5, '王五']]],
    ['camel-case name first', { items: [{ id: 5, displayName: '甲', display_name: '乙' }] }, [[5, '甲']]],
    ['no name at all', { items: [{ id: 7 }] }, [[7, '员工7']]],
    ['empty names', { items: [{ id: 7, displayName: '', display_name: '' }] }, [[7, '员工7']]],
    ['ids not above 0 dropped', { items: [{ id: 0, displayName: '零' }, A] }, [[3, '李娜']]],
    ['nothing usable', { data: 'x' }, []],
  ])('%s', (_name, answer, expected) => {
    expect(normalizeSubordinates(answer).map((s) => [s.id, s.name])).toEqual(expected);
  });
});

describe('team overview', () => {
  it('reads the figures and members, counts 0 when missing', () => {
    const team = normalizeTeam({
      team: { today: { dealCount: 2 }, month: { dealCount: '15' }, following: 6 },
      items: [
        { id: 1, displayName: '李娜', deviceLockEnabled: true, pendingAccept: 1, following: '3' },
        { id: 0, displayName: '丢弃' },
        { id: 2 },
      ],
    });
    expect(team.figures).toEqual({ todayDeals: 2, monthDeals: 15, pendingAccept: 0, following: 6 });
    expect(team.members).toEqual([
      { id: 1, displayName: '李娜', deviceLockEnabled: true, pendingAccept: 1, following: 3 },
      { id: 2, displayName: '', deviceLockEnabled: false, pendingAccept: 0, following: 0 },
    ]);
  });

  it.each<[unknown, boolean]>([
    [true, true],
    ['true', false],
    [1, false],
    [null, false],
  ])('device lock %j counts as locked: %s', (deviceLockEnabled, locked) => {
    expect(normalizeTeam({ items: [{ id: 1, deviceLockEnabled }] }).members[0]?.deviceLockEnabled).toBe(locked);
  });

  it('answers empty figures for an answer without a team', () => {
    expect(normalizeTeam(null)).toEqual({
      figures: { todayDeals: 0, monthDeals: 0, pendingAccept: 0, following: 0 },
      members: [],
    });
  });
});
