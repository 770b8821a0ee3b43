// E-mail accounts and the account profile.
import {
  createUser,
  deliver,
  isEmail,
  isPassword,
  mailCode,
  noteFailedSignIn,
  normaliseEmail,
  passwordMatches,
  setPassword,
  spendCode,
  userByEmail,
} from '../accounts.mjs';
import { HttpError } from '../http.mjs';
import { issueSession, revokeUser, userOfToken } from '../sessions.mjs';
import { randomToken } from '../state.mjs';

const resetTokenLifetimeMs = 15 * 60_000;

const invalidEmail = () => new HttpError(400, { error: 'Enter a valid email address', errorCode: 'invalidEmail' });
const codeInvalid = () =>
  new HttpError(400, { error: 'The code is incorrect, expired or used too many times', errorCode: 'codeInvalid' });

function login({ state, json }) {
  const { email, password } = json();
  if (!isEmail(email) || !isPassword(password)) {
    throw new HttpError(400, { error: 'Enter a valid email and a password of 8–256 characters' });
  }
  const address = normaliseEmail(email);
  if (!noteFailedSignIn(state, address, false)) {
    throw new HttpError(429, { error: 'Too many attempts. Try again in 15 minutes.' });
  }
  const user = userByEmail(state, address);
  if (!user || !passwordMatches(user, password)) {
    noteFailedSignIn(state, address, true);
    throw new HttpError(401, { error: 'Invalid email or password' });
  }
  if (!user.verified) {
    throw new HttpError(403, { error: 'Verify your email before signing in. You can resend the verification email.' });
  }
  return { status: 200, body: issueSession(state, user.userId) };
}

function resend({ state, json }) {
  const { email } = json();
  if (!isEmail(email)) throw invalidEmail();
  const user = userByEmail(state, email);
  // Whether the address has an account is not told to the caller.
  if (user && !user.verified) deliver(state, { to: user.email, purpose: 'verify', link: randomToken() });
  return { status: 200, body: {} };
}

function codeRequest(purpose) {
  return ({ state, json }) => {
    const { email, locale } = json();
    if (!isEmail(email)) throw invalidEmail();
    const address = normaliseEmail(email);
    const user = userByEmail(state, address);
    if (purpose === 'signup' && user?.verified) {
      throw new HttpError(409, { error: 'Account exists', errorCode: 'accountExists' });
    }
    if (purpose === 'reset' && !user) return { status: 200, body: { retryAfterSeconds: 60 } };
    const retryAfterSeconds = mailCode(state, address, purpose, typeof locale === 'string' ? locale : 'en');
    return { status: 200, body: { retryAfterSeconds } };
  };
}

function signup({ state, json }) {
  const { email, password, code, locale } = json();
  if (!isEmail(email)) throw invalidEmail();
  if (typeof code !== 'string' || !/^\d{6}$/.test(code) || !isPassword(password)) {
    throw new HttpError(400, { error: 'Invalid registration', errorCode: 'invalidRegistration' });
  }
  const address = normaliseEmail(email);
  if (userByEmail(state, address)?.verified) throw new HttpError(409, { error: 'Account exists', errorCode: 'accountExists' });
  if (!spendCode(state, address, 'signup', code)) throw codeInvalid();
  const existing = userByEmail(state, address);
  const user = existing ?? createUser(state, { email: address, password, locale });
  if (existing) setPassword(user, password);
  user.verified = true;
  return { status: 200, body: issueSession(state, user.userId) };
}

function verifyResetCode({ state, json }) {
  const { email, code } = json();
  const address = normaliseEmail(email);
  const user = userByEmail(state, address);
  if (!user || typeof code !== 'string' || !spendCode(state, address, 'reset', code)) throw codeInvalid();
  const token = randomToken();
  state.resetTokens.set(token, { userId: user.userId, expiresAt: state.now() + resetTokenLifetimeMs });
  return { status: 200, body: { token } };
}

function reset({ state, json }) {
  const { token, password } = json();
  if (!isPassword(password)) throw new HttpError(400, { error: 'Use a password of 8–256 characters' });
  const entry = typeof token === 'string' ? state.resetTokens.get(token) : undefined;
  if (!entry || entry.expiresAt <= state.now()) {
    throw new HttpError(400, { error: 'This email link expired or was already used. Request a new one.' });
  }
  state.resetTokens.delete(token);
  const user = state.users.get(entry.userId);
  setPassword(user, password);
  user.verified = true;
  // A new password ends every sign-in of the account.
  revokeUser(state, user.userId);
  return { status: 200, body: {} };
}

function profile({ state, bearer }) {
  const userId = userOfToken(state, bearer());
  if (!userId) throw new HttpError(401, { error: 'Unauthorized' });
  const user = state.users.get(userId);
  return {
    status: 200,
    body: {
      userId,
      email: user.email,
      displayName: user.displayName,
      avatarUrl: user.avatarUrl,
      emailPassword: true,
      providers: user.providers,
    },
  };
}

export const emailAccountRoutes = [
  { method: 'POST', path: '/api/v1/auth/email/login', handle: login },
  { method: 'POST', path: '/api/v1/auth/email/resend', handle: resend },
  { method: 'POST', path: '/api/v1/auth/email/signup-code', handle: codeRequest('signup') },
  { method: 'POST', path: '/api/v1/auth/email/forgot-code', handle: codeRequest('reset') },
  { method: 'POST', path: '/api/v1/auth/email/signup', handle: signup },
  { method: 'POST', path: '/api/v1/auth/email/verify-reset-code', handle: verifyResetCode },
  { method: 'POST', path: '/api/v1/auth/email/reset', handle: reset },
  { method: 'GET', path: '/api/v1/account/profile', handle: profile },
];
