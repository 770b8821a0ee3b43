// Provider sign-in methods of the accounts: one-time challenges, the provider
// accounts (by subject) bound to an account, and linkings started for the
// service's account page.
import { HttpError } from './http.mjs';
import { randomToken } from './state.mjs';

const challengeLifetimeMs = 5 * 60_000;
export const takenElsewhere = 'Login method belongs to another account';

export function issueChallenge(state) {
  const nonce = randomToken(24);
  state.challenges.set(nonce, state.now() + challengeLifetimeMs);
  return nonce;
}

/** Spends a challenge once, within its lifetime. */
export function spendChallenge(state, nonce) {
  const expiresAt = state.challenges.get(nonce);
  state.challenges.delete(nonce);
  return expiresAt !== undefined && expiresAt > state.now();
}

/** The claims of an identity token as the loopback identity provider makes them (the signature is not checked). */
export function identityClaims(idToken) {
  try {
    return JSON.parse(Buffer.from(String(idToken).split('.')[1], 'base64url').toString('utf8'));
  } catch {
    throw new HttpError(400, { error: 'Invalid identity token' });
  }
}

const key = (provider, subject) => `${provider}:${subject}`;

/** Binds a provider account to a user; refused when another user holds it. */
export function bindProviderAccount(state, user, provider, subject) {
  const holder = state.providerAccounts.get(key(provider, subject));
  if (holder && holder !== user.userId) throw new HttpError(409, { error: takenElsewhere });
  state.providerAccounts.set(key(provider, subject), user.userId);
  if (!user.providers.includes(provider)) user.providers = [...user.providers, provider];
}

export function forgetUserProviders(state, userId) {
  for (const [entry, holder] of state.providerAccounts) if (holder === userId) state.providerAccounts.delete(entry);
  for (const [link, pending] of state.pendingLinks) if (pending.userId === userId) state.pendingLinks.delete(link);
}
