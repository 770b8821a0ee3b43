// The account flows a reader goes through, driven from a page through the
// interface's own account modules against the loopback stand-in of the
// service. The same flows run in Chromium (the browser build) and in the host;
// each test file supplies its page:
//
//   run(body, ...args): `body` is the source of an async function of the
//     bundled modules and `args`; resolves with { ok: true, value } or
//     { ok: false, error: { message, messageKey, status } }.
//   origin: the page's origin, as the service sees it.
//   hostCopy(): inside the host, the text of the session's meta row, or null.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bundles } from '../prepared.mjs';

/** The page's global of the account modules (the prepared bundle "account"). */
export const accountGlobal = bundles.account.global;

/** Page script: calls `body` with the modules and `args` (in scope); the outcome as plain data. */
export function pageCall(body) {
  return `(${body})(window.${accountGlobal}, ...args).then(
    (value) => ({ ok: true, value: value === undefined ? null : value }),
    (error) => ({ ok: false, error: {
      message: error instanceof Error ? error.message : String(error),
      messageKey: error && error.messageKey,
      status: error && error.status } }))`;
}

const password = 'tide tables at dawn';

// Page functions of the bundled modules used by more than one flow.
const signIn = 'async (account, call) => account.emailSignIn(call)';
const activateAgreeing = 'async (account, session) => account.activateSession(session, async () => true)';
const refresh = 'async (account, origin) => account.refreshSession(origin)';
const signOut = 'async (account, origin, s) => account.signOutSession(origin, s.token, undefined, s.userId)';
const libraryOwner = 'async (account) => account.readLibraryOwner()';

async function value(outcome) {
  const answer = await outcome;
  assert.equal(answer.ok, true, answer.error?.message);
  return answer.value;
}

async function failure(outcome) {
  const answer = await outcome;
  assert.equal(answer.ok, false, `expected a failure, got ${JSON.stringify(answer.value)}`);
  return answer.error;
}

let addresses = 0;
/** A fresh address per flow, so that the flows share nothing at the service. */
const newAddress = (name) => `${name}-${Date.now().toString(36)}-${(addresses += 1)}@example.com`;

async function mailedCode(service, to, purpose) {
  const { messages } = await service.control('GET', `/__test/mailbox?to=${encodeURIComponent(to)}`);
  const message = messages.filter((entry) => entry.purpose === purpose).at(-1);
  assert.match(message?.code ?? '', /^\d{6}$/);
  return message;
}

async function loggedRequests(service, path) {
  const { requests } = await service.control('GET', '/__test/requests');
  return requests.filter((request) => request.path === path);
}

/** What the page holds of the session: the stored session and, inside the host, its host copy. */
async function storedSession(page) {
  const { session, text } = await value(
    page.run(`async (account) => ({
      session: account.readSession(),
      text: localStorage.getItem(account.sessionStorageKey),
    })`),
  );
  if (page.hostCopy) assert.equal(await page.hostCopy(), text, 'the host copy differs from the local one');
  return session;
}

async function refreshStatus(service, refreshToken) {
  const response = await fetch(`${service.origin}/api/v1/auth/refresh`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ refreshToken, attemptId: 'f'.repeat(32) }),
  });
  return response.status;
}

/** Sign-up with a mailed code, sign-out, sign-in, a single-flight refresh and sign-out again. */
async function signUpSignInRefreshSignOut(page, service) {
  const { run } = page;
  const baseUrl = `${service.origin}/`;
  const email = newAddress('reader');
  await value(run('async (account) => account.writeSession(null)'));
  await service.control('DELETE', '/__test/requests');

  const wait = await value(
    run('async (account, call) => account.requestEmailCode(call)', { baseUrl, email, locale: 'en', recovering: false }),
  );
  assert.equal(wait, 60);
  const { code, locale } = await mailedCode(service, email, 'signup');
  assert.equal(locale, 'en');

  const signUp = 'async (account, call) => account.emailSignUp(call)';
  const wrongCode = `${(Number(code[0]) + 1) % 10}${code.slice(1)}`;
  assert.deepEqual(await failure(run(signUp, { baseUrl, email, password, code: wrongCode, locale: 'en' })), {
    message: 'The code is incorrect, expired or used too many times. Request a new code.',
    messageKey: 'registration.codeInvalid',
    status: 400,
  });
  const signedUp = await value(run(signUp, { baseUrl, email, password, code, locale: 'en' }));
  assert.match(signedUp.userId, /^[0-9a-f-]{36}$/);
  assert.equal(await value(run(activateAgreeing, signedUp)), true);
  assert.deepEqual(await storedSession(page), signedUp);
  assert.equal(await value(run(libraryOwner)), signedUp.userId);

  await value(run(signOut, baseUrl, signedUp));
  assert.equal(await storedSession(page), null);

  assert.deepEqual(await failure(run(signIn, { baseUrl, email, password: 'not the password' })), {
    message: 'Invalid email or password.',
    messageKey: 'auth.invalidCredentials',
    status: 401,
  });
  const signedIn = await value(run(signIn, { baseUrl, email, password }));
  assert.equal(signedIn.userId, signedUp.userId);
  assert.notEqual(signedIn.token, signedUp.token);
  // The same account signing in again is not asked to replace its library.
  assert.equal(
    await value(run('async (account, session) => account.activateSession(session, async () => false)', signedIn)),
    true,
  );
  const profile = await value(
    run('async (account, origin, s) => account.fetchAccountProfile(origin, s.token, s.userId)', baseUrl, signedIn),
  );
  assert.equal(profile.email, email);

  // Two refreshes at once are one request to the service.
  const together = `async (account, origin) =>
    Promise.all([account.refreshSession(origin), account.refreshSession(origin)])`;
  const [refreshed, joined] = await value(run(together, baseUrl));
  assert.deepEqual(joined, refreshed);
  assert.equal(refreshed.userId, signedIn.userId);
  assert.notEqual(refreshed.token, signedIn.token);
  assert.notEqual(refreshed.refreshToken, signedIn.refreshToken);
  assert.deepEqual(await storedSession(page), refreshed);
  assert.equal(await value(run('async (account) => account.readLocalCopy().refreshAttemptId ?? null')), null);
  const refreshes = await loggedRequests(service, '/api/v1/auth/refresh');
  assert.equal(refreshes.length, 1);
  assert.equal(refreshes[0].body.refreshToken, signedIn.refreshToken);
  assert.match(refreshes[0].body.attemptId, /^[0-9a-f]{32}$/);
  assert.equal(refreshes[0].authorization, null);

  await value(run(signOut, baseUrl, refreshed));
  assert.equal(await storedSession(page), null);
  assert.equal(await value(run(libraryOwner)), refreshed.userId);
  const logout = (await loggedRequests(service, '/api/v1/auth/logout')).at(-1);
  assert.equal(logout.authorization, `Bearer ${refreshed.token}`);
  assert.deepEqual(logout.body, { refreshToken: refreshed.refreshToken });

  // Every call crossed from the page's own origin to the service's.
  const { requests } = await service.control('GET', '/__test/requests');
  assert.deepEqual([...new Set(requests.map((request) => request.origin))], [page.origin]);
  assert.equal(await refreshStatus(service, refreshed.refreshToken), 401);
}

/**
 * A forgotten password reset with a mailed code. A sign-in made before keeps
 * its session through a failing and an unreachable service, and is signed out
 * when the service refuses its refresh token after the reset.
 */
async function resetPassword(page, service) {
  const { run } = page;
  const baseUrl = `${service.origin}/`;
  const email = newAddress('forgetful');
  const newPassword = 'a fresh password';
  const { userId } = await service.control('POST', '/__test/users', { email, password });
  const before = await value(run(signIn, { baseUrl, email, password }));
  await value(run(activateAgreeing, before));

  for (const fault of [
    { path: '/api/v1/auth/refresh', kind: 'status', status: 503 },
    // A browser sends a request again, once, when a reused connection closes
    // before any answer; the second drop is what the page sees.
    { path: '/api/v1/auth/refresh', kind: 'drop', times: 2 },
  ]) {
    await service.control('POST', '/__test/faults', fault);
    assert.deepEqual(await value(run(refresh, baseUrl)), before, `${fault.kind}: the session changed`);
    assert.deepEqual(await storedSession(page), before);
    await service.control('DELETE', '/__test/faults');
  }

  const call = { baseUrl, email, locale: 'en', recovering: true };
  assert.equal(await value(run('async (account, call) => account.requestEmailCode(call)', call)), 60);
  const { code } = await mailedCode(service, email, 'reset');
  const token = await value(run('async (account, call) => account.verifyResetCode(call)', { baseUrl, email, code }));
  const reset = 'async (account, call) => account.resetPassword(call)';
  await value(run(reset, { baseUrl, token, password: newPassword }));
  assert.deepEqual(await failure(run(reset, { baseUrl, token, password: 'yet another one' })), {
    message: 'This email link has expired or has already been used. Request a new one.',
    messageKey: 'auth.linkExpired',
    status: 400,
  });
  assert.equal((await failure(run(signIn, { baseUrl, email, password }))).messageKey, 'auth.invalidCredentials');

  // The reset ended the earlier sign-in: its refresh token is refused.
  assert.equal(await value(run(refresh, baseUrl)), null);
  assert.equal(await storedSession(page), null);
  assert.equal(await value(run(libraryOwner)), userId);

  const after = await value(run(signIn, { baseUrl, email, password: newPassword }));
  assert.equal(after.userId, userId);
  await value(run(activateAgreeing, after));
  assert.deepEqual(await storedSession(page), after);
}

/** A device sign-in that the reader approves on the service's page (here: the stand-in's test route). */
async function deviceSignIn(page, service) {
  const { run } = page;
  const baseUrl = `${service.origin}/`;
  const email = newAddress('device');
  const { userId } = await service.control('POST', '/__test/users', { email, password });
  const device = await value(run('async (account, origin) => account.startDeviceSignIn(origin)', baseUrl));
  assert.match(device.userCode, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  assert.equal(device.verificationUrl, `${service.origin}/connect?code=${device.userCode}`);
  assert.equal(device.expiresInSeconds, 600);

  const poll = 'async (account, origin, device) => account.pollDeviceSignIn(origin, device)';
  assert.equal(await value(run(poll, baseUrl, device)), null);
  await service.control('POST', '/__test/device/approve', { userCode: device.userCode, email });
  const session = await value(run(poll, baseUrl, device));
  assert.equal(session.userId, userId);
  assert.deepEqual(Object.keys(session).sort(), ['refreshToken', 'token', 'userId']);
  assert.equal((await failure(run(poll, baseUrl, device))).message, 'Account connection failed (400)');

  await value(run(activateAgreeing, session));
  assert.deepEqual(await storedSession(page), session);
  assert.equal(await value(run(libraryOwner)), userId);
}

/**
 * The record clock takes the service's time from the header of a sign-in and
 * of a refresh, with the service's clock set far off the device's. Resolves
 * with the offsets seen, in milliseconds.
 */
async function calibrateClock(page, service) {
  const { run } = page;
  const baseUrl = `${service.origin}/`;
  const email = newAddress('clock');
  await service.control('POST', '/__test/users', { email, password });
  const offsets = `async (account, userId) => {
    const stored = localStorage.getItem(account.clockOffsetKey(userId));
    return { stored: stored === null ? null : Number(stored), stamp: account.clockNow(userId) - Date.now() };
  }`;
  // Half the round trip is added to the server's time, and its header has whole milliseconds.
  const near = (seen, skewMs, what) =>
    assert.ok(seen !== null && Math.abs(seen - skewMs) < 1500, `${what}: ${seen} ms, the service is ${skewMs} ms off`);
  try {
    const ahead = 3 * 3_600_000 + 25 * 60_000;
    await service.control('POST', '/__test/clock', { skewMs: ahead });
    const session = await value(run(signIn, { baseUrl, email, password }));
    const afterSignIn = await value(run(offsets, session.userId));
    near(afterSignIn.stored, ahead, 'stored offset after sign-in');
    near(afterSignIn.stamp, ahead, 'record stamp after sign-in');

    const behind = -45 * 60_000;
    await service.control('POST', '/__test/clock', { skewMs: behind });
    await value(run(activateAgreeing, session));
    const refreshed = await value(run(refresh, baseUrl));
    assert.equal(refreshed.userId, session.userId);
    const afterRefresh = await value(run(offsets, session.userId));
    near(afterRefresh.stored, behind, 'stored offset after refresh');
    return { ahead, afterSignIn, behind, afterRefresh };
  } finally {
    await service.control('POST', '/__test/clock', { skewMs: 0 });
  }
}

/** The flows as tests of the calling file; `setting()` gives its { page, service } once its `before` has run. */
export function accountFlowTests(setting) {
  const flow = (run) => () => {
    const { page, service } = setting();
    return run(page, service);
  };
  test(
    'signs up with a mailed code, signs in, refreshes once for two callers and signs out',
    flow(signUpSignInRefreshSignOut),
  );
  test(
    'resets a forgotten password; the earlier sign-in survives service faults and ends at its next refresh',
    flow(resetPassword),
  );
  test('signs a device in once its code is approved', flow(deviceSignIn));
  test('the record clock follows a skewed service clock from the exposed header', async (t) => {
    const seen = await flow(calibrateClock)();
    t.diagnostic(`clock offsets: ${JSON.stringify(seen)}`);
  });
}
