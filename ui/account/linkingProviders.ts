// The sign-in providers as the linking handlers use them on this platform.
import type { LinkingProviders } from './linkHandlers';
import { nativeAppleCredential, nativeGoogleCredential, type AppleCredential, type GoogleCredential } from './nativeCredentials';
import { linkProvider } from './providerLinking';
import { hasNativeAppleSignIn, hasNativeGoogleSignIn } from './signInProviders';

export const linkingProviders: LinkingProviders<GoogleCredential | AppleCredential> = {
  linkProvider,
  nativeGoogleCredential,
  nativeAppleCredential,
  hasNativeGoogleSignIn,
  hasNativeAppleSignIn,
};
