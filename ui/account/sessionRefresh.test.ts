import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clockNow } from '../store/serverClock';
import { bindLibrary, readLibraryOwner } from '../store/storeClient';
import { refreshSession } from './sessionRefresh';
import { readSession, sessionStorageKey, writeSession } from './sessionStore';
import { signOutSession } from './sessionSignOut';
import { installTestHost } from './testing/testHost';
import { fakeFetch, jsonResponse, textResponse, type SentRequest } from './testing/testResponses';

const origin = 'https://service.test';
const accountA = '0f8fad5b-d9cb-469f-a165-70867728950e';
const accountB = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const session = { userId: accountA, token: 'bearer-1', refreshToken: 'refresh-1' };
const refreshed = { userId: accountA, token: 'bearer-2', refreshToken: 'refresh-2' };

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settle) => (resolve = settle));
  return { promise, resolve };
}

const stored = () => JSON.parse(localStorage.getItem(sessionStorageKey) ?? 'null') as Record<string, unknown> | null;
const attemptOf = (request: SentRequest) => (request.body as { attemptId: string }).attemptId;

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  localStorage.setItem(sessionStorageKey, JSON.stringify(session));
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('refreshSession', () => {
  it('sends the refresh token with an attempt id, stored before the request; a success stores the answer as it came', async () => {
    const fetchImpl = fakeFetch(({ body }) => {
      expect(stored()?.refreshAttemptId).toBe((body as { attemptId: string }).attemptId);
      return jsonResponse(200, { ...refreshed, plan: 'free' });
    });
    await expect(refreshSession(origin, fetchImpl)).resolves.toEqual({ ...refreshed, plan: 'free' });
    const [request] = fetchImpl.sent;
    expect(request!.url).toBe('https://service.test/api/v1/auth/refresh');
    expect(request!.headers).toEqual({ 'content-type': 'application/json' });
    expect(request!.body).toEqual({ refreshToken: 'refresh-1', attemptId: expect.stringMatching(/^[0-9a-f]{32}$/) });
    expect(stored()).toEqual({ ...refreshed, plan: 'free' });
    expect(await readLibraryOwner()).toBe(accountA);
  });

  it('runs one refresh at a time: callers that arrive meanwhile share its request and result', async () => {
    const answer = deferred<Response>();
    const fetchImpl = fakeFetch(() => answer.promise);
    const first = refreshSession(origin, fetchImpl);
    const second = refreshSession(origin, fetchImpl);
    expect(second).toBe(first);
    await vi.waitFor(() => expect(fetchImpl.sent).toHaveLength(1));
    answer.resolve(jsonResponse(200, refreshed));
    await expect(Promise.all([first, second])).resolves.toEqual([refreshed, refreshed]);

    const later = fakeFetch(() => jsonResponse(200, { ...refreshed, token: 'bearer-3', refreshToken: 'refresh-3' }));
    await refreshSession(origin, later);
    expect(later.sent).toHaveLength(1);
  });

  it('repeats the same attempt after a failed refresh, and a success ends it', async () => {
    const failing = fakeFetch(() => jsonResponse(500, { error: 'down' }));
    await expect(refreshSession(origin, failing)).resolves.toEqual(session);
    const kept = stored()?.refreshAttemptId;
    expect(kept).toMatch(/^[0-9a-f]{32}$/);

    const succeeding = fakeFetch(() => jsonResponse(200, refreshed));
    await refreshSession(origin, succeeding);
    expect(attemptOf(succeeding.sent[0]!)).toBe(kept);
    expect(stored()).toEqual(refreshed);
  });

  it.each([
    ['one character short', 'a'.repeat(31)],
    ['with a character outside the form', `${'a'.repeat(31)}=`],
    ['that is no text', 12345678901234567890123456789012],
  ])('replaces a stored attempt id %s by a new one', async (_name, attemptId) => {
    localStorage.setItem(sessionStorageKey, JSON.stringify({ ...session, refreshAttemptId: attemptId }));
    const fetchImpl = fakeFetch(() => jsonResponse(503, {}));
    await refreshSession(origin, fetchImpl);
    expect(attemptOf(fetchImpl.sent[0]!)).toMatch(/^[0-9a-f]{32}$/);
    expect(stored()?.refreshAttemptId).toBe(attemptOf(fetchImpl.sent[0]!));
  });

  it('reuses a stored attempt id of the full form', async () => {
    const attemptId = `${'Az09_-'.repeat(21)}xy`;
    localStorage.setItem(sessionStorageKey, JSON.stringify({ ...session, refreshAttemptId: attemptId }));
    const fetchImpl = fakeFetch(() => jsonResponse(503, {}));
    await refreshSession(origin, fetchImpl);
    expect(attemptOf(fetchImpl.sent[0]!)).toBe(attemptId);
  });

  it.each([
    ['a server failure', () => Promise.resolve(jsonResponse(503, { error: 'down' }))],
    ['a refused request', () => Promise.resolve(jsonResponse(400, { error: 'Invalid refresh request' }))],
    ['a forbidden answer', () => Promise.resolve(jsonResponse(403, {}))],
    ['an unreachable service', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a success whose body is not JSON', () => Promise.resolve(textResponse(200, '<html>portal</html>'))],
  ])('keeps the session through %s', async (_name, answer) => {
    await expect(refreshSession(origin, fakeFetch(answer))).resolves.toEqual(session);
    expect(readSession()).toEqual(session);
  });

  it('a refused refresh token signs the reader out of both copies; the library stays bound', async () => {
    const host = installTestHost();
    try {
      host.meta.set('account-owner', accountA);
      await writeSession(session);
      await expect(refreshSession(origin, fakeFetch(() => jsonResponse(401, { error: 'Invalid refresh token' })))).resolves.toBeNull();
      expect(localStorage.getItem(sessionStorageKey)).toBeNull();
      expect(host.meta.has('account-session')).toBe(false);
      expect(host.meta.get('account-owner')).toBe(accountA);
    } finally {
      host.bridge.uninstall();
    }
  });

  it.each([
    ['without the three texts', { userId: accountA, token: 'bearer-2' }, 'Invalid refreshed account session'],
    ['for another account', { ...refreshed, userId: accountB }, 'Refreshed account does not match the current account'],
  ])('fails for an answer %s and leaves the session and its attempt as they were', async (_name, body, message) => {
    await expect(refreshSession(origin, fakeFetch(() => jsonResponse(200, body)))).rejects.toThrow(message);
    const kept = stored();
    expect(kept).toEqual({ ...session, refreshAttemptId: expect.stringMatching(/^[0-9a-f]{32}$/) });
  });

  it('yields to a sign-out made while it waited for the service', async () => {
    const answer = deferred<Response>();
    const fetchImpl = fakeFetch(({ url }) => (url.endsWith('/refresh') ? answer.promise : jsonResponse(200, {})));
    const refresh = refreshSession(origin, fetchImpl);
    await vi.waitFor(() => expect(fetchImpl.sent).toHaveLength(1));
    await signOutSession(origin, 'bearer-1', fetchImpl);
    answer.resolve(jsonResponse(200, refreshed));
    await expect(refresh).resolves.toBeNull();
    expect(localStorage.getItem(sessionStorageKey)).toBeNull();
  });

  it('yields to a sign-in made while it waited, and does not sign the new session out on a 401', async () => {
    const answer = deferred<Response>();
    const refresh = refreshSession(origin, fakeFetch(() => answer.promise));
    await vi.waitFor(() => expect(stored()?.refreshAttemptId).toBeDefined());
    const other = { userId: accountA, token: 'bearer-9', refreshToken: 'refresh-9' };
    await writeSession(other);
    answer.resolve(jsonResponse(401, {}));
    await expect(refresh).resolves.toEqual(other);
    expect(stored()).toEqual(other);
  });

  it('calibrates the record clock from the answer\'s server time', async () => {
    const serverTime = Date.now() + 3_600_000;
    const fetchImpl = fakeFetch(() => jsonResponse(200, refreshed, { 'x-tervalon-server-time': String(serverTime) }));
    await refreshSession(origin, fetchImpl);
    expect(clockNow(accountA)).toBeGreaterThanOrEqual(serverTime);
  });

  it('fails when the library belongs to another account, and keeps the session', async () => {
    await bindLibrary(accountB);
    await expect(refreshSession(origin, fakeFetch(() => jsonResponse(503, {})))).rejects.toThrow(
      'This local library belongs to another Tervalon account',
    );
    expect(readSession()).toEqual(session);
  });

  it('answers null without a request when there is no session', async () => {
    localStorage.clear();
    const fetchImpl = fakeFetch(() => jsonResponse(200, refreshed));
    await expect(refreshSession(origin, fetchImpl)).resolves.toBeNull();
    expect(fetchImpl.sent).toEqual([]);
  });
});
