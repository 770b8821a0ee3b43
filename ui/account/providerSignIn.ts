// Native sign-in with an identity provider: a one-time challenge from the
// service, the host's credential for it, and the service's session for both.
import { reportGoogleSignInStage } from '../diagnostics/crashReports';
import { translate } from '../l10n';
import { bodyField, type AccountSession } from './accountSession';
import { fetchWithTimeout } from './fetchWithTimeout';
import { GoogleSignInError, nativeAppleCredential, nativeGoogleCredential } from './nativeCredentials';
import { isSuccess, jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';
import { hasNativeAppleSignIn, hasNativeGoogleSignIn } from './signInProviders';

const nonceRule = /^[A-Za-z0-9_-]{16,128}$/;

export function isValidNonce(value: unknown): value is string {
  return typeof value === 'string' && nonceRule.test(value);
}

/** A failed answer of the service, with the status it came with. */
class ServiceAnswerError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

/** The challenge's nonce, for a sign-in: a failed answer is the service being unavailable. */
export function fetchSignInNonce(origin: string, fetchImpl: FetchLike = platformFetch): Promise<string> {
  return fetchWithTimeout(
    serviceUrl(origin, '/api/v1/auth/challenge'),
    { method: 'GET' },
    async (response) => {
      if (!isSuccess(response)) throw new ServiceAnswerError(translate('app.f1b1ea131818'), response.status);
      const nonce = bodyField(await response.json(), 'nonce');
      if (!isValidNonce(nonce)) throw new Error(translate('app.53b20a5804f3'));
      return nonce;
    },
    { fetchImpl },
  );
}

/** The body of a sign-in answer, read as JSON whatever its status. */
function postSignIn(
  origin: string,
  path: string,
  body: unknown,
  failedText: string,
  fetchImpl: FetchLike,
): Promise<Record<string, unknown>> {
  return fetchWithTimeout(
    serviceUrl(origin, path),
    jsonPost(body),
    async (response) => {
      const parsed: unknown = await response.json();
      if (!isSuccess(response)) throw new ServiceAnswerError(failedText, response.status);
      return typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
    },
    { fetchImpl },
  );
}

const sessionFields = ['userId', 'token', 'refreshToken'] as const;

function invalidDetails(): Error {
  return new Error(translate('app.2abb8c1051b6'));
}

export async function googleSignIn(origin: string, fetchImpl: FetchLike = platformFetch): Promise<AccountSession | null> {
  if (!hasNativeGoogleSignIn()) throw new Error(translate('auth.googleUnavailable'));
  let stage = 'challenge';
  let httpStatus: number | undefined;
  reportGoogleSignInStage('start');
  try {
    const nonce = await fetchSignInNonce(origin, fetchImpl);
    stage = 'credential';
    reportGoogleSignInStage(stage);
    const credential = await nativeGoogleCredential(nonce);
    if (!credential) {
      reportGoogleSignInStage('cancelled');
      return null;
    }
    stage = 'verify';
    reportGoogleSignInStage(stage);
    const body = await postSignIn(
      origin,
      '/api/v1/auth/google',
      { idToken: credential.idToken, nonce },
      translate('auth.googleFailed'),
      fetchImpl,
    );
    if (!sessionFields.every((name) => typeof body[name] === 'string' && body[name] !== '')) throw invalidDetails();
    reportGoogleSignInStage('complete');
    return body as unknown as AccountSession;
  } catch (error) {
    if (error instanceof ServiceAnswerError) httpStatus = error.status;
    const detail = error instanceof GoogleSignInError ? { reason: error.reason, code: error.code } : undefined;
    reportGoogleSignInStage(stage, true, httpStatus, detail);
    throw error;
  }
}

export async function appleSignIn(origin: string, fetchImpl: FetchLike = platformFetch): Promise<AccountSession | null> {
  if (!hasNativeAppleSignIn()) throw new Error(translate('app.3a949b445d59'));
  const nonce = await fetchSignInNonce(origin, fetchImpl);
  const credential = await nativeAppleCredential(nonce);
  if (!credential) return null;
  const body = await postSignIn(
    origin,
    '/api/v1/auth/apple',
    { code: credential.code, idToken: credential.idToken, nonce },
    translate('app.6ecc37356987'),
    fetchImpl,
  );
  // Unlike Google's, an empty text passes here.
  if (!sessionFields.every((name) => typeof body[name] === 'string')) throw invalidDetails();
  return body as unknown as AccountSession;
}
