// Sessions: a bearer token and a refresh token per sign-in. A refresh rotates
// the refresh token; repeating a spent token with the attempt id that spent it
// gets the same answer again, any other reuse ends the whole sign-in.
import crypto from 'node:crypto';
import { randomToken } from './state.mjs';

function issuePair(state, userId, family) {
  const pair = { userId, token: randomToken(), refreshToken: randomToken() };
  state.accessTokens.set(pair.token, { userId, family });
  state.refreshTokens.set(pair.refreshToken, { userId, family, attemptId: null, result: null });
  return pair;
}

export function issueSession(state, userId) {
  const family = crypto.randomUUID();
  state.families.set(family, { userId, revoked: false });
  return issuePair(state, userId, family);
}

function live(state, entry) {
  return entry !== undefined && state.families.get(entry.family)?.revoked === false;
}

/** The user a bearer token belongs to, or null. */
export function userOfToken(state, token) {
  const entry = token ? state.accessTokens.get(token) : undefined;
  return live(state, entry) ? entry.userId : null;
}

export function revokeFamily(state, family) {
  const entry = state.families.get(family);
  if (entry) entry.revoked = true;
}

export function revokeUser(state, userId) {
  for (const entry of state.families.values()) if (entry.userId === userId) entry.revoked = true;
}

/** The new pair, the same pair again for a repeated attempt, or null when the token is refused. */
export function rotate(state, refreshToken, attemptId) {
  const entry = state.refreshTokens.get(refreshToken);
  if (!live(state, entry)) return null;
  if (entry.result) {
    if (entry.attemptId === attemptId) return entry.result;
    // A spent token used again by another attempt: someone else holds it.
    revokeFamily(state, entry.family);
    return null;
  }
  entry.attemptId = attemptId;
  entry.result = issuePair(state, entry.userId, entry.family);
  return entry.result;
}

/** Ends the sign-in a bearer token or refresh token belongs to. */
export function signOut(state, token, refreshToken) {
  for (const entry of [state.accessTokens.get(token), state.refreshTokens.get(refreshToken)]) {
    if (entry) revokeFamily(state, entry.family);
  }
}
