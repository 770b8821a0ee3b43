// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appClock } from '../store/serverClock';
import { pollDeviceSignIn, startDeviceSignIn } from './deviceSignIn';
import { fakeFetch, jsonResponse } from './testing/testResponses';

const origin = 'https://service.test/';
const userId = '0f8fad5b-d9cb-469f-a165-70867728950e';
const device = {
  userCode: 'BCDF-2345',
  pollToken: 'poll-1',
  verificationUrl: 'https://service.test/connect?code=BCDF-2345',
  expiresInSeconds: 600,
  provider: 'google',
};

afterEach(() => {
  vi.restoreAllMocks();
});

describe('device sign-in', () => {
  it('starts with a bare POST and returns the answer as it came', async () => {
    const answer = { ...device, provider: undefined, extra: true };
    const fetchImpl = fakeFetch(() => jsonResponse(200, answer));
    await expect(startDeviceSignIn(origin, fetchImpl)).resolves.toEqual(answer);
    expect(fetchImpl.sent).toEqual([
      { url: 'https://service.test/api/v1/auth/device/start', method: 'POST', headers: {}, body: undefined },
    ]);
  });

  it('a refused start names its status', async () => {
    await expect(startDeviceSignIn(origin, fakeFetch(() => jsonResponse(503, {})))).rejects.toThrow(
      new Error('Could not start account connection (503)'),
    );
  });

  it('a pending poll is null, and its body is never read', async () => {
    const pending = new Response(
      new ReadableStream({
        pull: () => {
          throw new Error('the body was read');
        },
      }),
      { status: 202 },
    );
    const fetchImpl = fakeFetch(() => pending);
    await expect(pollDeviceSignIn(origin, device, fetchImpl)).resolves.toBeNull();
    expect(pending.bodyUsed).toBe(false);
    expect(fetchImpl.sent).toEqual([
      {
        url: 'https://service.test/api/v1/auth/device/poll',
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: { userCode: 'BCDF-2345', pollToken: 'poll-1' },
      },
    ]);
  });

  it.each([
    ['an expired code', jsonResponse(410, { error: 'Device code expired' }), 'Account connection failed (410)'],
    ['an unknown code', jsonResponse(400, {}), 'Account connection failed (400)'],
    ['an approval without the three texts', jsonResponse(200, { userId, token: 't' }), 'Invalid account session'],
  ])('a poll fails for %s', async (_name, response, message) => {
    await expect(pollDeviceSignIn(origin, device, fakeFetch(() => response))).rejects.toThrow(new Error(message));
  });

  it('an approved poll returns the three texts and calibrates the clock', async () => {
    const observe = vi.spyOn(appClock, 'observe');
    const session = { userId, token: 'bearer-1', refreshToken: 'refresh-1' };
    const fetchImpl = fakeFetch(() => jsonResponse(200, { ...session, more: 1 }, { 'x-tervalon-server-time': '1800000000000' }));
    await expect(pollDeviceSignIn(origin, device, fetchImpl)).resolves.toEqual(session);
    expect(observe).toHaveBeenCalledWith(userId, 1800000000000, expect.any(Number));
  });
});
