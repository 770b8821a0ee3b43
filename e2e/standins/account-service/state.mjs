// Everything the stand-in keeps, in memory, for one run.
import crypto from 'node:crypto';

export function randomToken(bytes = 32) {
  return crypto.randomBytes(bytes).toString('base64url');
}

export function createState() {
  const state = {
    // Added to the real clock for the server-time header and for every expiry,
    // so a test can both skew the device's view and move the service's time on.
    skewMs: 0,
    now: () => Date.now() + state.skewMs,
    users: new Map(), // userId -> user
    userIdsByEmail: new Map(),
    mailbox: [],
    codes: new Map(), // `${purpose}:${email}` -> { code, expiresAt, attempts }
    codeRequests: new Map(), // `${purpose}:${email}` -> times of the code requests
    loginFailures: new Map(), // email -> times of failed sign-ins
    resetTokens: new Map(), // token -> { userId, expiresAt }
    challenges: new Map(), // nonce -> expiresAt
    providerAccounts: new Map(), // `${provider}:${subject}` -> userId
    pendingLinks: new Map(), // link token -> { userId, provider } of a linking on the account page
    accessTokens: new Map(), // token -> { userId, family }
    refreshTokens: new Map(), // token -> { userId, family, attemptId, result }
    families: new Map(), // family id -> { userId, revoked }
    devices: new Map(), // userCode -> device sign-in
    libraries: new Map(), // userId -> sync records and book files
    faults: [],
    requests: [],
  };
  return state;
}

/** Empties everything but the clock's skew. */
export function resetState(state) {
  const fresh = createState();
  for (const key of Object.keys(fresh)) {
    if (key !== 'skewMs' && key !== 'now') state[key] = fresh[key];
  }
}
