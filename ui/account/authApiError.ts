import { translate } from '../l10n';
import { bodyField } from './accountSession';

/**
 * A failed e-mail account call. Its message is the key's text in the language
 * of the moment it was made; the notice line keeps the key to follow a later
 * change of language.
 */
export class AuthApiError extends Error {
  readonly messageKey: string;
  /** The HTTP status of the failed answer; 0 for a time-out, a network failure or a body that is not JSON. */
  readonly status: number;
  readonly errorCode: string | undefined;

  constructor(messageKey: string, status = 0, errorCode?: string) {
    super(translate(messageKey));
    this.name = 'AuthApiError';
    this.messageKey = messageKey;
    this.status = status;
    this.errorCode = errorCode;
  }
}

const registrationCodes = new Set([
  'invalidEmail',
  'codeCooldown',
  'tooManyCodes',
  'mailUnavailable',
  'invalidRegistration',
  'codeInvalid',
  'accountExists',
]);

// The service's English sentences, compared as whole texts.
const sentenceKeys = new Map([
  ['Invalid email or password', 'auth.invalidCredentials'],
  ['Enter a valid email and a password of 8–256 characters', 'auth.invalidInput'],
  ['Too many attempts. Try again in 15 minutes.', 'auth.rateLimited'],
  ['Too many attempts. Try again later.', 'auth.rateLimited'],
  ['Verify your email before signing in. You can resend the verification email.', 'auth.emailUnverified'],
  ['Account changed. Sign in again.', 'auth.sessionChanged'],
  ['Invalid request or password', 'auth.passwordInvalid'],
  ['Use a password of 8–256 characters', 'auth.passwordInvalid'],
  ['This email link expired or was already used. Request a new one.', 'auth.linkExpired'],
]);

/** The error of a failed answer's JSON body: its code wins over its sentence. */
export function authErrorFromBody(body: unknown, status: number): AuthApiError {
  const code = bodyField(body, 'errorCode');
  const errorCode = typeof code === 'string' ? code : undefined;
  const sentence = bodyField(body, 'error');
  let key = 'app.1ec2771016df';
  if (errorCode !== undefined && registrationCodes.has(errorCode)) key = `registration.${errorCode}`;
  else if (typeof sentence === 'string' && sentenceKeys.has(sentence)) key = sentenceKeys.get(sentence)!;
  return new AuthApiError(key, status, errorCode);
}
