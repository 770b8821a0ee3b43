// Sign-in with a provider's identity token for a challenge of this service:
// the provider account's user, else the user of the token's verified address,
// else a new account for that address.
import { createUser, userByEmail } from '../accounts.mjs';
import { HttpError } from '../http.mjs';
import { bindProviderAccount, identityClaims, spendChallenge } from '../provider-accounts.mjs';
import { issueSession } from '../sessions.mjs';
import { randomToken } from '../state.mjs';

function googleSignIn({ state, json }) {
  const { idToken, nonce } = json();
  if (typeof idToken !== 'string' || typeof nonce !== 'string') throw new HttpError(400, { error: 'Invalid sign-in request' });
  if (!spendChallenge(state, nonce)) throw new HttpError(400, { error: 'Invalid sign-in verification' });
  const claims = identityClaims(idToken);
  if (claims.nonce !== nonce || typeof claims.sub !== 'string' || claims.email_verified !== true) {
    throw new HttpError(401, { error: 'Invalid identity token' });
  }
  const holder = state.providerAccounts.get(`google:${claims.sub}`);
  let user = holder ? state.users.get(holder) : userByEmail(state, claims.email);
  // A provider-only account has a password no one knows.
  user ??= createUser(state, { email: claims.email, password: randomToken(18) });
  bindProviderAccount(state, user, 'google', claims.sub);
  return { status: 200, body: issueSession(state, user.userId) };
}

export const providerSignInRoutes = [{ method: 'POST', path: '/api/v1/auth/google', handle: googleSignIn }];
