// The host's half of a native sign-in: a credential from the host's identity
// provider for the service's challenge, and the host's Google sign-out.
import { invoke } from '../host/ipc';
import { isNativeIos } from '../host/platform';
import { translate } from '../l10n';
import { appleGoogleClientIds, googleClientIds, windowsGoogleClientIds } from './providerClientIds';
import { hasNativeAppleSignIn, hasNativeGoogleSignIn, isDesktopHostAgent, isDesktopPlatform, pageAgent } from './signInProviders';

export const nativeGoogleErrorKinds = [
  'already_open',
  'configuration',
  'sdk_linkage',
  'callback_configuration',
  'missing_token',
  'sdk',
] as const;

export class GoogleSignInError extends Error {
  readonly reason: string;
  readonly code: number | undefined;

  constructor(reason: string, code?: number) {
    const detail = code === undefined ? reason : `${reason}:${code}`;
    super(`${translate('auth.googleFailed')} [${detail}]`);
    this.name = 'GoogleSignInError';
    this.reason = reason;
    this.code = code;
  }
}

export interface GoogleCredential {
  idToken: string;
}

export interface AppleCredential {
  code: string;
  idToken: string;
}

type HostResult = Record<string, unknown>;

function asRecord(value: unknown): HostResult {
  return typeof value === 'object' && value !== null ? (value as HostResult) : {};
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

function googleServerClientId(): string {
  if (isDesktopHostAgent(pageAgent())) return windowsGoogleClientIds.clientId;
  if (isDesktopPlatform() || isNativeIos()) return appleGoogleClientIds.serverClientId;
  return googleClientIds.serverClientId;
}

/** The host's Google identity token for `nonce`; null when the reader cancelled. */
export async function nativeGoogleCredential(nonce: string): Promise<GoogleCredential | null> {
  if (!hasNativeGoogleSignIn()) throw new Error(translate('auth.googleUnavailable'));
  // The client id is one build setting of both halves: a build without it has a
  // host that cannot start a sign-in either ("Missing desktop Google client ID").
  // Asking it with an empty id would only be refused as a malformed call.
  const serverClientId = googleServerClientId();
  if (serverClientId === '') throw new GoogleSignInError('configuration');
  let result: HostResult;
  try {
    result = asRecord(await invoke('plugin:native-auth|google_sign_in', { nonce, serverClientId }));
  } catch {
    // The host's own text stays out of the reader's sight.
    throw new GoogleSignInError('native_bridge');
  }
  if (result.cancelled === true) {
    if (/Android/i.test(pageAgent())) throw new Error(translate('auth.googleFailed'));
    return null;
  }
  if ((result.error !== undefined && result.error !== null) || !nonEmptyText(result.idToken)) {
    const kind = result.errorKind;
    const reason =
      typeof kind === 'string' && (nativeGoogleErrorKinds as readonly string[]).includes(kind) ? kind : 'native_response';
    const code = Number.isSafeInteger(result.errorCode) ? (result.errorCode as number) : undefined;
    throw new GoogleSignInError(reason, code);
  }
  return { idToken: result.idToken };
}

export async function googleSignOut(): Promise<void> {
  if (!hasNativeGoogleSignIn()) return;
  await invoke('plugin:native-auth|google_sign_out');
}

/** The host's Apple credential for `nonce`; null when the reader cancelled. */
export async function nativeAppleCredential(nonce: string): Promise<AppleCredential | null> {
  if (!hasNativeAppleSignIn()) throw new Error(translate('app.3a949b445d59'));
  let result: HostResult;
  try {
    result = asRecord(await invoke('plugin:native-auth|sign_in', { nonce }));
  } catch {
    throw new Error(translate('app.c50f59c55107'));
  }
  if (result.cancelled === true) return null;
  if (result.error !== undefined && result.error !== null) {
    if (result.errorKind === 'timeout') throw new Error(translate('auth.appleTimeout'));
    if (nonEmptyText(result.errorDomain) && Number.isInteger(result.errorCode)) {
      throw new Error(translate('app.61fe3714cdf3', { p0: result.errorDomain, p1: String(result.errorCode) }));
    }
    throw new Error(translate('app.c50f59c55107'));
  }
  if (!nonEmptyText(result.code) || !nonEmptyText(result.idToken)) throw new Error(translate('app.916709992313'));
  return { code: result.code, idToken: result.idToken };
}
