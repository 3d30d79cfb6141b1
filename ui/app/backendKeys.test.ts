import { describe, expect, it } from 'vitest';
import { INHERITED_NAMES } from '../frame/testHost';
import { leadStartForChannel } from './shell/navigation';
import { todoLane, todoTarget, type TodoItem } from './workbench/model';

// The composition's lookups keyed by a backend text (a to-do's lane and
// channel, a reclaim warning's channel), fed the names a plain object
// inherits: each must answer what it answers for any unknown key.

const todo = (lane: TodoItem['lane'], channel: string): TodoItem => ({
  id: 'lead-5',
  lane,
  channel,
  ref: 5,
  tag: '',
  title: '',
  detail: '',
  whenText: '',
});

const LOOKUPS: [name: string, read: (key: string) => unknown, unknownKey: unknown][] = [
  ['the lane a to-do names', (key) => todoLane('order-3', key), 'other'],
  ['the channel of a lead to-do', (key) => todoTarget(todo('lead', key)), { kind: 'leads', start: { channel: 'a', scope: 'open', leadId: 5 } }],
  ['the channel of a reclaim warning', (key) => leadStartForChannel(key), { channel: 'a', scope: 'returning' }],
];

describe('backend keys named like inherited members', () => {
  it.each(LOOKUPS.flatMap(([name, read, unknownKey]) => INHERITED_NAMES.map((key) => [name, key, read, unknownKey] as const)))(
    '%s: "%s" reads as an unknown key',
    (_name, key, read, unknownKey) => {
      expect(read(key)).toEqual(unknownKey);
    },
  );
});
