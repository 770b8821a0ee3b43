import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sessionStorageKey, writeSession } from './sessionStore';
import { signOutSession } from './sessionSignOut';
import { installTestHost, type TestHost } from './testing/testHost';
import { fakeFetch, jsonResponse } from './testing/testResponses';

const origin = 'https://service.test/';
const accountA = '0f8fad5b-d9cb-469f-a165-70867728950e';
const accountB = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const session = { userId: accountA, token: 'bearer-1', refreshToken: 'refresh-1' };

let host: TestHost;

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  host = installTestHost();
  host.meta.set('account-owner', accountA);
  await writeSession(session);
  host.bridge.calls.length = 0;
});

afterEach(() => {
  host.interceptStorage(undefined);
  host.bridge.uninstall();
});

const ok = () => fakeFetch(() => jsonResponse(200, {}));

describe('signOutSession', () => {
  it.each([
    ['its token', 'bearer-1', undefined],
    ['its account, after a refresh changed the token', 'bearer-0', accountA],
  ])('removes both copies of the session named by %s, then tells the service', async (_name, token, userId) => {
    const fetchImpl = ok();
    await signOutSession(origin, token, fetchImpl, userId);
    expect(localStorage.getItem(sessionStorageKey)).toBeNull();
    expect(host.meta.has('account-session')).toBe(false);
    expect(host.meta.get('account-owner')).toBe(accountA);
    expect(fetchImpl.sent).toEqual([
      {
        url: 'https://service.test/api/v1/auth/logout',
        method: 'POST',
        headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
        body: { refreshToken: 'refresh-1' },
      },
    ]);
  });

  it.each([
    ['another account', 'bearer-1', accountB],
    ['another token', 'bearer-2', undefined],
  ])('leaves a session of %s alone and sends nothing', async (_name, token, userId) => {
    const fetchImpl = ok();
    await signOutSession(origin, token, fetchImpl, userId);
    expect(JSON.parse(localStorage.getItem(sessionStorageKey)!)).toEqual(session);
    expect(host.meta.get('account-session')).toBe(JSON.stringify(session));
    expect(host.storageCalls()).toEqual([]);
    expect(fetchImpl.sent).toEqual([]);
  });

  it('without a stored session only clears the copies, and tells the service nothing', async () => {
    localStorage.clear();
    const fetchImpl = ok();
    await signOutSession(origin, 'bearer-1', fetchImpl, accountA);
    expect(host.meta.has('account-session')).toBe(false);
    expect(fetchImpl.sent).toEqual([]);
  });

  it.each([
    ['a server failure', () => Promise.resolve(jsonResponse(500, { error: 'down' }))],
    ['an unreachable service', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('succeeds through %s at the service', async (_name, answer) => {
    await expect(signOutSession(origin, 'bearer-1', fakeFetch(answer))).resolves.toBeUndefined();
    expect(localStorage.getItem(sessionStorageKey)).toBeNull();
  });

  it('fails only when the session could not be removed', async () => {
    host.interceptStorage(async (call, run) => {
      if (call.action === 'remove') throw 'database is locked';
      return run();
    });
    await expect(signOutSession(origin, 'bearer-1', ok())).rejects.toBe('database is locked');
  });
});
