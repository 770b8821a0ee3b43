// What the account settings tests share: a fresh account at the loopback
// service, signed in from the test's side, and the session text the
// interface keeps, so a page starts signed in without going through a form.
export const password = 'lantern by the quay';
export const sessionKey = 'tervalon-account-session';
export const typedConfirmation = 'DELETE ACCOUNT';

let accounts = 0;

/** Creates the account and signs it in; resolves with its address, user id and session text. */
export async function newSignedInAccount(service, { displayName = 'Ada Lovelace', name = 'reader' } = {}) {
  const email = `${name}-${Date.now().toString(36)}-${(accounts += 1)}@example.com`;
  const { userId } = await service.control('POST', '/__test/users', { email, password, displayName });
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const session = await response.json();
  if (!response.ok) throw new Error(`sign-in at the stand-in failed: ${response.status} ${session.error}`);
  return { email, userId, session: JSON.stringify({ userId: session.userId, token: session.token, refreshToken: session.refreshToken }) };
}

/** The service's requests to `path` (and `method`) since the log was last emptied. */
export async function requestsTo(service, method, path) {
  const { requests } = await service.control('GET', '/__test/requests');
  return requests.filter((request) => request.method === method && request.path === path);
}

/** Whether the service still knows the account: its password still signs in. */
export async function accountExists(service, email) {
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  return response.status === 200;
}
