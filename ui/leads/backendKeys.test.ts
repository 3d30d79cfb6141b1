import { describe, expect, it } from 'vitest';
import { INHERITED_NAMES } from '../frame/testHost';
import { purposeLabel } from './contacts/model';
import { channelGroup, hasReclaimCountdown, resultText } from './listing';
import { kindLabel, noticeKindLabel, partyLabel } from './messages/listing';
import { channelInfo, resultInfo, takesTime } from './model';

// Every lookup of this module keyed by a backend text (channel, result,
// reclaim kind, appointment purpose, notification and notice kind, call
// party), fed the names a plain object inherits: each must answer what it
// answers for any unknown key, and none may throw.

const LOOKUPS: [name: string, read: (key: string) => unknown, unknownKey: (key: string) => unknown][] = [
  ['the facts of a channel', (key) => channelInfo(key), () => undefined],
  ['the group of a channel', (key) => channelGroup(key), () => 'develop'],
  ['the facts of a result', (key) => resultInfo(key), () => undefined],
  ['whether a result takes a time', (key) => takesTime(key), () => false],
  ['the list text of a result', (key) => resultText(key), (key) => key],
  ['the countdown of a reclaim kind', (key) => hasReclaimCountdown('2025-05-01 08:00:00', key), () => false],
  ['the label of an appointment purpose', (key) => purposeLabel(key), (key) => key],
  ['the label of a notification kind', (key) => kindLabel(key), () => '通知'],
  ['the label of a notice kind', (key) => noticeKindLabel(key), () => '系统消息'],
  ['the label of a call party', (key) => partyLabel(key), () => '货主'],
];

describe('backend keys named like inherited members', () => {
  it.each(LOOKUPS.flatMap(([name, read, unknownKey]) => INHERITED_NAMES.map((key) => [name, key, read, unknownKey] as const)))(
    '%s: "%s" reads as an unknown key',
    (_name, key, read, unknownKey) => {
      expect(read(key)).toEqual(unknownKey(key));
    },
  );
});
