// Accounts with e-mail and password, and the codes mailed to them.
import crypto from 'node:crypto';
import { HttpError } from './http.mjs';

const codeLifetimeMs = 10 * 60_000;
const codeCooldownMs = 60_000;
const codesPerHour = 5;
const codeAttempts = 5;
const failedSignInsAllowed = 10;
const failedSignInWindowMs = 15 * 60_000;

export const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function normaliseEmail(value) {
  return typeof value === 'string' ? value.trim().toLowerCase() : '';
}

export function isEmail(value) {
  return typeof value === 'string' && value.length <= 254 && emailPattern.test(value.trim());
}

export function isPassword(value) {
  if (typeof value !== 'string') return false;
  const length = [...value].length;
  return length >= 8 && length <= 256;
}

function passwordHash(password, salt) {
  return crypto.createHash('sha256').update(salt).update(password).digest('hex');
}

export function setPassword(user, password) {
  user.salt = crypto.randomBytes(16).toString('hex');
  user.passwordHash = passwordHash(password, user.salt);
}

export function createUser(state, details) {
  const { email, password, verified = true, displayName = '', avatarUrl = '', providers = [], locale = 'en' } = details;
  const address = normaliseEmail(email);
  if (state.userIdsByEmail.has(address)) throw new HttpError(409, { error: 'Account exists', errorCode: 'accountExists' });
  const user = { userId: crypto.randomUUID(), email: address, verified, displayName, avatarUrl, providers, locale };
  setPassword(user, password);
  state.users.set(user.userId, user);
  state.userIdsByEmail.set(address, user.userId);
  return user;
}

export function userByEmail(state, email) {
  const userId = state.userIdsByEmail.get(normaliseEmail(email));
  return userId ? state.users.get(userId) : undefined;
}

export function passwordMatches(user, password) {
  return user.passwordHash === passwordHash(password, user.salt);
}

function recent(times, since) {
  return times.filter((time) => time > since);
}

/** Counts a failed sign-in; true while the address may still try. */
export function noteFailedSignIn(state, email, failed) {
  const now = state.now();
  const times = recent(state.loginFailures.get(email) ?? [], now - failedSignInWindowMs);
  if (failed) times.push(now);
  state.loginFailures.set(email, times);
  return times.length < failedSignInsAllowed;
}

export function deliver(state, message) {
  state.mailbox.push({ ...message, at: state.now() });
}

/** Mails a fresh six-digit code for `purpose` ("signup" or "reset"); the cooldown and hourly cap apply. */
export function mailCode(state, email, purpose, locale) {
  const now = state.now();
  const key = `${purpose}:${email}`;
  const times = recent(state.codeRequests.get(key) ?? [], now - 3_600_000);
  if (times.length > 0 && now - times[times.length - 1] < codeCooldownMs) {
    throw new HttpError(429, { error: 'Wait before requesting another code', errorCode: 'codeCooldown' });
  }
  if (times.length >= codesPerHour) {
    throw new HttpError(429, { error: 'Too many code requests', errorCode: 'tooManyCodes' });
  }
  times.push(now);
  state.codeRequests.set(key, times);
  const code = String(crypto.randomInt(0, 1_000_000)).padStart(6, '0');
  state.codes.set(key, { code, expiresAt: now + codeLifetimeMs, attempts: 0 });
  deliver(state, { to: email, purpose, code, locale });
  return Math.ceil(codeCooldownMs / 1000);
}

/** Spends a mailed code: true once for the right code within its lifetime and attempt limit. */
export function spendCode(state, email, purpose, code) {
  const key = `${purpose}:${email}`;
  const entry = state.codes.get(key);
  if (!entry || entry.expiresAt <= state.now() || entry.attempts >= codeAttempts) return false;
  entry.attempts += 1;
  if (entry.code !== code) return false;
  state.codes.delete(key);
  return true;
}
