import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { apiRequest } from '../../frame/api';
import { clearSession, sessionFromAnswer, writeSession } from '../../frame/session';
import { hostError, installFakeHost, removeFakeHost, type HostReply } from '../../frame/testHost';
import { normalizeDriverRecommendation, type DriverRecommendation } from './model';
import { recommendationNumber } from './number';
import { driverNumberCache } from './reveal';

const REVEAL = 'api_call POST /calls/reveal';

function driver(fields: Record<string, unknown>): DriverRecommendation {
  return normalizeDriverRecommendation({ name: '张师傅', ...fields })!;
}

beforeEach(() => {
  localStorage.clear();
  writeSession(sessionFromAnswer({ token: 'tok', employee: { id: 3, displayName: '李娜' } }));
  driverNumberCache.clear();
});

afterEach(() => removeFakeHost());

describe('driver number of a recommendation', () => {
  const fail =
    (text: string): HostReply =>
    () => {
      throw text;
    };
  it.each<[string, Record<string, unknown>, HostReply | null, string | Error]>([
    ['own phone, no token', { phone: '138-0013-8000' }, null, '13800138000'],
    ['own phone of six digits', { phone: '138-001' }, null, new Error('没有可联系的号码')],
    ['masked phone without a token', { phone: '138****8000' }, null, new Error('没有可联系的号码')],
    ['revealed', { phone: '138****8000', dialToken: 'd1' }, () => ({ phone: '139-1111-2222' }), '13911112222'],
    [
      'revealed too short',
      { phone: '138****8000', dialToken: 'd1' },
      () => ({ phone: '123456' }),
      new Error('没有可联系的号码'),
    ],
    ['reveal refused', { phone: '138****8000', dialToken: 'd1' }, fail('403:号码已过期'), new Error('号码已过期')],
  ])('%s', async (_name, fields, reply, expected) => {
    const host = installFakeHost(reply ? { [REVEAL]: reply } : {});
    const d = driver(fields);
    const key = d.dialToken || d.phone;
    if (expected instanceof Error) {
      await expect(recommendationNumber(d, 7)).rejects.toThrow(expected.message);
      expect(driverNumberCache.get(key)).toBeUndefined();
    } else {
      await expect(recommendationNumber(d, 7)).resolves.toBe(expected);
      expect(driverNumberCache.get(key)).toBe(expected);
    }
    expect(host.calls.length).toBe(reply ? 1 : 0);
  });

  it.each([
    ['张师傅', '张师傅'],
    ['', '司机'],
  ])('asks to work the order with the name %j shown as %j', async (name, shown) => {
    const host = installFakeHost({ [REVEAL]: () => ({ phone: '13911112222' }) });
    await recommendationNumber(driver({ phone: '138****8000', dialToken: 'd1', name }), 7);
    expect(host.apiCalls('/calls/reveal')[0]?.args.body).toEqual({
      dialToken: 'd1',
      purpose: 'assign',
      party: 'driver',
      orderId: 7,
      displayName: shown,
    });
  });
});

describe('revealed numbers and the session', () => {
  // The next employee in the same window must not see the last one's numbers.
  it.each([
    ['logging out', () => clearSession()],
    [
      'the backend ending the session (401)',
      async () => {
        installFakeHost({ 'api_call GET /me/badges': hostError('401:登录已失效') });
        await apiRequest('GET', '/me/badges').catch(() => undefined);
      },
    ],
  ])('are forgotten on %s', async (_name, end) => {
    installFakeHost({ [REVEAL]: () => ({ phone: '13911112222' }) });
    await recommendationNumber(driver({ phone: '138****8000', dialToken: 'd1' }), 7);
    expect(driverNumberCache.get('d1')).toBe('13911112222');
    await end();
    expect(driverNumberCache.get('d1')).toBeUndefined();
  });
});
