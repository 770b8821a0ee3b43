// The host build that lets a test name the identity provider and the desktop
// client, and the desktop client the tests start it with.
import path from 'node:path';
import { repoRoot } from './harness.mjs';

export const signInHostBinary =
  process.env.TERVALON_SIGN_IN_HOST_BINARY ?? path.join(repoRoot, 'build/app/tervalon-sign-in-e2e');
export const clientId = '123456789012-e2eclient0123456789abcdefghijklm.apps.googleusercontent.com';
export const clientSecret = 'TESTSEC-e2e_secret-0123456789abcdef';

/**
 * The environment for startHost that runs the sign-in host against the
 * loopback identity `provider`, its web view also loading from `origins`.
 */
export const signInHostEnv = (provider, ...origins) => ({
  TERVALON_HOST_BINARY: signInHostBinary,
  TERVALON_TEST_ALLOWED_ORIGINS: origins.join(' '),
  TERVALON_TEST_GOOGLE_AUTHORIZATION_ENDPOINT: provider.authorizationEndpoint,
  TERVALON_TEST_GOOGLE_TOKEN_ENDPOINT: provider.tokenEndpoint,
  TERVALON_TEST_DESKTOP_SIGN_IN_CONFIG: JSON.stringify({ clientId, legacyClientIds: [] }),
  TERVALON_TEST_DESKTOP_CLIENT_SECRET: clientSecret,
});
