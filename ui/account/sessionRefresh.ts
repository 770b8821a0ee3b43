// One refresh of the stored session at a time. Each refresh token is sent with
// an attempt id that is stored before the request and kept until a refresh
// succeeds, so a refresh repeated after a lost answer is the same attempt to
// the service.
import { translate } from '../l10n';
import { observeServerTime } from '../store/serverClock';
import { bindLibrary } from '../store/storeClient';
import { bodyField, sameSession, sessionTexts, type AccountSession } from './accountSession';
import { startAbortTimer } from './abortTimer';
import { isSuccess, jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';
import { loadSession, readLocalCopy, readSession, sessionWriteCount, writeSession } from './sessionStore';

const refreshTimeoutMs = 5000;
const attemptIdForm = /^[A-Za-z0-9_-]{32,128}$/;

let inFlight: Promise<AccountSession | null> | null = null;

export function newAttemptId(): string {
  return crypto.randomUUID().replace(/-/g, '');
}

/** The attempt id stored beside this refresh token, when one is. */
function storedAttemptId(session: AccountSession): string | null {
  const copy = readLocalCopy();
  const attemptId = bodyField(copy, 'refreshAttemptId');
  if (bodyField(copy, 'refreshToken') !== session.refreshToken) return null;
  return typeof attemptId === 'string' && attemptIdForm.test(attemptId) ? attemptId : null;
}

/**
 * The refreshed session; the unchanged one when the service could not be
 * asked; null without a session or when the service refused the refresh token.
 */
export function refreshSession(origin: string, fetchImpl: FetchLike = platformFetch): Promise<AccountSession | null> {
  if (inFlight) return inFlight;
  const run = refreshOnce(origin, fetchImpl);
  inFlight = run;
  const release = () => {
    if (inFlight === run) inFlight = null;
  };
  run.then(release, release);
  return run;
}

type Answer = { kind: 'refused' } | { kind: 'kept' } | { kind: 'body'; body: unknown; response: Response };

async function refreshOnce(origin: string, fetchImpl: FetchLike): Promise<AccountSession | null> {
  const loaded = await loadSession();
  if (!loaded) return null;

  const noted = sessionWriteCount();
  let attemptId = storedAttemptId(loaded);
  if (attemptId === null) {
    attemptId = newAttemptId();
    await writeSession({ ...loaded, refreshAttemptId: attemptId });
    if (sessionWriteCount() !== noted + 1) return readSession();
  }

  const settled = sessionWriteCount();
  const stillCurrent = () => sessionWriteCount() === settled && sameSession(readSession(), loaded);
  const keepCurrent = async () => {
    if (!stillCurrent()) return readSession();
    await bindLibrary(loaded.userId);
    return stillCurrent() ? loaded : readSession();
  };

  const sentAt = performance.now();
  const timer = startAbortTimer(refreshTimeoutMs);
  let answer: Answer;
  try {
    answer = await timer.race(
      (async (): Promise<Answer> => {
        const response = await fetchImpl(serviceUrl(origin, '/api/v1/auth/refresh'), {
          ...jsonPost({ refreshToken: loaded.refreshToken, attemptId }),
          signal: timer.signal,
        });
        if (!stillCurrent()) return { kind: 'kept' };
        if (response.status === 401) return { kind: 'refused' };
        if (!isSuccess(response)) return { kind: 'kept' };
        return { kind: 'body', body: (await response.json()) as unknown, response };
      })(),
    );
  } catch {
    // Unreachable, timed out or unreadable: the session stays as it is.
    answer = { kind: 'kept' };
  } finally {
    timer.clear();
  }

  if (answer.kind === 'refused') {
    await writeSession(null);
    return null;
  }
  if (answer.kind === 'kept') return keepCurrent();

  if (!stillCurrent()) return readSession();
  const refreshed = sessionTexts(answer.body);
  if (!refreshed) throw new Error(translate('app.03814023549c'));
  if (refreshed.userId !== loaded.userId) throw new Error(translate('app.7a528b17d8bf'));
  if (!stillCurrent()) return readSession();
  await bindLibrary(refreshed.userId);
  if (!stillCurrent()) return readSession();

  observeServerTime(refreshed.userId, answer.response, sentAt);
  const { refreshAttemptId: _dropped, ...stored } = answer.body as AccountSession;
  await writeSession(stored);
  return stored;
}
