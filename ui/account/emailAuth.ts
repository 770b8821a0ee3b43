// E-mail accounts: sign-in, sign-up with an e-mailed code, the verification
// e-mail and password recovery. Every failure is an AuthApiError.
import { translate } from '../l10n';
import { observeServerTime } from '../store/serverClock';
import { bodyField, sessionTexts, type AccountSession } from './accountSession';
import { startAbortTimer } from './abortTimer';
import { AuthApiError, authErrorFromBody } from './authApiError';
import { isSuccess, jsonPost, platformFetch, serviceUrl, type FetchLike } from './serviceApi';

const emailTimeoutMs = 15_000;

export interface EmailAuthAnswer {
  body: unknown;
  response: Response;
}

export async function emailAuthRequest(
  origin: string,
  path: string,
  body: unknown,
  fetchImpl: FetchLike = platformFetch,
): Promise<EmailAuthAnswer> {
  const timer = startAbortTimer(emailTimeoutMs);
  const exchange = async (): Promise<EmailAuthAnswer> => {
    const response = await fetchImpl(serviceUrl(origin, `/api/v1/auth/email/${path}`), {
      ...jsonPost(body),
      signal: timer.signal,
    });
    // The body is read before the status: a failure without a JSON body is the service being unavailable.
    const parsed: unknown = await response.json();
    if (!isSuccess(response)) throw authErrorFromBody(parsed, response.status);
    return { body: parsed, response };
  };
  try {
    return await timer.race(exchange());
  } catch (error) {
    if (timer.fired) throw new AuthApiError('app.0983cce6eaa7');
    if (error instanceof AuthApiError) throw error;
    throw new AuthApiError('app.1ec2771016df');
  } finally {
    timer.clear();
  }
}

interface Call {
  baseUrl: string;
  fetchImpl?: FetchLike;
}

async function sessionCall(call: Call, path: string, body: Record<string, unknown>): Promise<AccountSession> {
  const sentAt = performance.now();
  const answer = await emailAuthRequest(call.baseUrl, path, body, call.fetchImpl);
  const session = sessionTexts(answer.body);
  if (!session) throw new Error(translate('app.742be5ad62cd'));
  observeServerTime(session.userId, answer.response, sentAt);
  return session;
}

export function emailSignIn(call: Call & { email: string; password: string }): Promise<AccountSession> {
  return sessionCall(call, 'login', { email: call.email, password: call.password });
}

export function emailSignUp(
  call: Call & { email: string; password: string; code: string; locale: string },
): Promise<AccountSession> {
  return sessionCall(call, 'signup', {
    email: call.email,
    password: call.password,
    code: call.code,
    locale: call.locale,
  });
}

export async function resendVerification(call: Call & { email: string }): Promise<void> {
  await emailAuthRequest(call.baseUrl, 'resend', { email: call.email }, call.fetchImpl);
}

/** The seconds the screen waits before it offers another code. */
export async function requestEmailCode(
  call: Call & { email: string; locale: string; recovering: boolean },
): Promise<number> {
  const path = call.recovering ? 'forgot-code' : 'signup-code';
  const answer = await emailAuthRequest(call.baseUrl, path, { email: call.email, locale: call.locale }, call.fetchImpl);
  const seconds = Number(bodyField(answer.body, 'retryAfterSeconds'));
  return Math.max(1, seconds || 60);
}

/** The password-reset token that the code buys. */
export async function verifyResetCode(call: Call & { email: string; code: string }): Promise<string> {
  const answer = await emailAuthRequest(
    call.baseUrl,
    'verify-reset-code',
    { email: call.email, code: call.code },
    call.fetchImpl,
  );
  const token = bodyField(answer.body, 'token');
  if (typeof token !== 'string' || token === '') throw new Error(translate('registration.codeInvalid'));
  return token;
}

export async function resetPassword(call: Call & { token: string; password: string }): Promise<void> {
  await emailAuthRequest(call.baseUrl, 'reset', { token: call.token, password: call.password }, call.fetchImpl);
}
