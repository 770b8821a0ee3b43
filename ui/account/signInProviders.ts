// Which identity providers a platform offers, and whether a provider signs in
// through the host or through a browser device sign-in. The desktop host (the
// Windows and the Linux host alike) offers Google only, through its own flow.
import { isNativeHost, isNativeIos } from '../host/platform';
import { googleClientIds } from './providerClientIds';

export type Provider = 'google' | 'apple';
export type SignInMethod = 'native' | 'browser';

export interface ProviderFlags {
  apple: boolean;
  google: boolean;
}

const appleAgent = /Macintosh|Mac OS X|iPhone|iPad|iPod/i;
const googleDesktopAgent = /Windows|Macintosh|Mac OS X|iPhone|iPad|iPod/i;
const androidAgent = /Android/i;
const mobileAgent = /Android|iPhone|iPad|iPod|Mobile/i;

function currentAgent(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '');
}

// A user agent that names Linux also names it on Android: only without Android is it the desktop host.
function isDesktopLinuxAgent(userAgent: string): boolean {
  return /Linux/i.test(userAgent) && !androidAgent.test(userAgent);
}

export function providerAvailability(inHost: boolean, userAgent: string, hasServerClientId: boolean): ProviderFlags {
  if (!inHost) return { apple: true, google: true };
  return {
    apple: appleAgent.test(userAgent),
    google:
      googleDesktopAgent.test(userAgent) ||
      isDesktopLinuxAgent(userAgent) ||
      (hasServerClientId && androidAgent.test(userAgent)),
  };
}

export function availableProviders(): ProviderFlags {
  return providerAvailability(isNativeHost(), currentAgent(), googleClientIds.serverClientId !== '');
}

export function signInMethod(provider: Provider, native: ProviderFlags): SignInMethod {
  return native[provider] ? 'native' : 'browser';
}

/** A desktop computer's user agent: Windows, macOS or Linux, never a phone or a tablet. */
export function isDesktopAgent(userAgent: string): boolean {
  const desktop = /Macintosh|Windows/i.test(userAgent) || isDesktopLinuxAgent(userAgent);
  return desktop && !mobileAgent.test(userAgent);
}

export function isDesktopPlatform(): boolean {
  return !isNativeIos() && isDesktopAgent(currentAgent());
}

/** The desktop host whose sign-in runs the host's own Google flow with the desktop client. */
export function isDesktopHostAgent(userAgent: string): boolean {
  return /Windows/i.test(userAgent) || isDesktopLinuxAgent(userAgent);
}

export function hasNativeGoogleSignIn(): boolean {
  if (!isNativeHost()) return false;
  if (isNativeIos() || isDesktopPlatform()) return true;
  return androidAgent.test(currentAgent()) && googleClientIds.serverClientId !== '';
}

export function hasNativeAppleSignIn(): boolean {
  return isNativeHost() && appleAgent.test(currentAgent());
}

/** The user agent the page runs under, for the credential calls. */
export function pageAgent(): string {
  return currentAgent();
}
