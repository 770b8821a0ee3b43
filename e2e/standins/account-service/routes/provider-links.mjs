// Linking a provider to a signed-in account (natively with an identity token,
// or on the service's account page), and deleting an account.
import { HttpError } from '../http.mjs';
import {
  bindProviderAccount,
  forgetUserProviders,
  identityClaims,
  issueChallenge,
  spendChallenge,
} from '../provider-accounts.mjs';
import { revokeUser, userOfToken } from '../sessions.mjs';
import { randomToken } from '../state.mjs';

const providers = new Set(['google', 'apple']);

function signedInUser(state, bearer) {
  const userId = userOfToken(state, bearer());
  if (!userId) throw new HttpError(401, { error: 'Unauthorized' });
  return state.users.get(userId);
}

function challenge({ state }) {
  return { status: 200, body: { nonce: issueChallenge(state) } };
}

function link({ state, json, bearer }) {
  const user = signedInUser(state, bearer);
  const { provider, nonce, idToken } = json();
  if (!providers.has(provider) || typeof idToken !== 'string') throw new HttpError(400, { error: 'Invalid link request' });
  if (!spendChallenge(state, nonce)) throw new HttpError(400, { error: 'Invalid sign-in verification' });
  const claims = identityClaims(idToken);
  if (claims.nonce !== nonce || typeof claims.sub !== 'string') throw new HttpError(401, { error: 'Invalid identity token' });
  bindProviderAccount(state, user, provider, claims.sub);
  return { status: 200, body: { linked: provider } };
}

function startLink({ state, json, bearer, publicOrigin }) {
  const user = signedInUser(state, bearer);
  const { provider } = json();
  if (!providers.has(provider)) throw new HttpError(400, { error: 'Unknown provider' });
  const linkToken = randomToken(18);
  state.pendingLinks.set(linkToken, { userId: user.userId, provider });
  return { status: 200, body: { verificationUrl: `${publicOrigin}/account?link=${linkToken}` } };
}

function deleteAccount({ state, json, bearer }) {
  const user = signedInUser(state, bearer);
  if (json().confirmation !== 'DELETE ACCOUNT') throw new HttpError(400, { error: 'Confirmation required' });
  revokeUser(state, user.userId);
  forgetUserProviders(state, user.userId);
  state.users.delete(user.userId);
  state.userIdsByEmail.delete(user.email);
  state.libraries?.delete(user.userId);
  return { status: 204 };
}

export const providerLinkRoutes = [
  { method: 'GET', path: '/api/v1/auth/challenge', handle: challenge },
  { method: 'POST', path: '/api/v1/auth/link', handle: link },
  { method: 'POST', path: '/api/v1/auth/link/start', handle: startLink },
  { method: 'DELETE', path: '/api/v1/me', handle: deleteAccount },
];

// Test-only: what the reader does on the service's pages, and accounts set up beforehand.
function completeLink({ state, json }) {
  const { link: linkToken, subject = 'browser-linked-subject' } = json();
  const pending = state.pendingLinks.get(linkToken);
  const user = pending && state.users.get(pending.userId);
  if (!user) throw new HttpError(404, { error: 'No such linking' });
  state.pendingLinks.delete(linkToken);
  bindProviderAccount(state, user, pending.provider, subject);
  return { status: 200, body: { linked: pending.provider } };
}

function holdProviderAccount({ state, json }) {
  const { userId, provider, subject } = json();
  const user = state.users.get(userId);
  if (!user || !providers.has(provider) || typeof subject !== 'string') throw new HttpError(400, { error: 'Invalid provider account' });
  bindProviderAccount(state, user, provider, subject);
  return { status: 200, body: { providers: user.providers } };
}

export const providerLinkControlRoutes = [
  { method: 'POST', path: '/__test/links/complete', handle: completeLink },
  { method: 'POST', path: '/__test/provider-accounts', handle: holdProviderAccount },
];
