import { afterEach, describe, expect, it, vi } from 'vitest';
import { emulateDevice, leaveDevice, userAgents } from '../testing/device';
import { installFakeBridge } from '../testing/fakeBridge';
import { GoogleSignInError, googleSignOut, nativeAppleCredential, nativeGoogleCredential } from './nativeCredentials';
import {
  availableProviders,
  hasNativeAppleSignIn,
  hasNativeGoogleSignIn,
  isDesktopPlatform,
  providerAvailability,
  signInMethod,
} from './signInProviders';

const clientIds = vi.hoisted(() => ({
  googleClientIds: { serverClientId: 'server-client' },
  windowsGoogleClientIds: { clientId: 'desktop-client' },
  appleGoogleClientIds: { serverClientId: 'server-client' },
}));
vi.mock('./providerClientIds', () => clientIds);

afterEach(leaveDevice);

const chromiumOnLinux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36';

describe('providers by platform', () => {
  // inHost, agent, server client id configured → offered, native Google, native Apple, desktop
  it.each([
    ['Windows host', true, userAgents.windows, true, { google: true, apple: false }, true, false, true],
    ['Linux host', true, userAgents.linux, true, { google: true, apple: false }, true, false, true],
    ['Linux host without a server client id', true, userAgents.linux, false, { google: true, apple: false }, true, false, true],
    ['macOS host', true, userAgents.mac, true, { google: true, apple: true }, true, true, true],
    ['iOS host', true, userAgents.iphone, true, { google: true, apple: true }, true, true, false],
    ['Android host', true, userAgents.androidPhone, true, { google: true, apple: false }, true, false, false],
    ['Android host without a server client id', true, userAgents.androidPhone, false, { google: false, apple: false }, false, false, false],
    ['plain browser on Linux', false, chromiumOnLinux, true, { google: true, apple: true }, false, false, true],
    ['plain browser on Android', false, userAgents.androidPhone, true, { google: true, apple: true }, false, false, false],
  ])('%s', (_name, inHost, agent, serverId, offered, nativeGoogle, nativeApple, desktop) => {
    expect(providerAvailability(inHost, agent, serverId)).toEqual(offered);
    emulateDevice({ agent, host: inHost });
    if (serverId) {
      expect(availableProviders()).toEqual(offered);
      expect(hasNativeGoogleSignIn()).toBe(nativeGoogle);
    }
    expect(hasNativeAppleSignIn()).toBe(nativeApple);
    expect(isDesktopPlatform()).toBe(desktop);
  });

  it('names the native method only where the host signs in itself', () => {
    expect(signInMethod('google', { google: true, apple: false })).toBe('native');
    expect(signInMethod('apple', { google: true, apple: false })).toBe('browser');
  });
});

describe('the host credential', () => {
  const nonce = 'n'.repeat(24);

  it('asks the desktop host with the desktop client and returns the identity token', async () => {
    emulateDevice({ agent: userAgents.linux, host: true });
    const bridge = installFakeBridge({ 'plugin:native-auth|google_sign_in': () => ({ idToken: 'id-token' }) });
    await expect(nativeGoogleCredential(nonce)).resolves.toEqual({ idToken: 'id-token' });
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:native-auth|google_sign_in', payload: { nonce, serverClientId: 'desktop-client' } },
    ]);
  });

  it.each([
    ['a rejected call hides the host text', () => Promise.reject('Desktop sign-in is already running'), '[native_bridge]'],
    ['an error with a listed kind and code', () => ({ error: 'x', errorKind: 'sdk', errorCode: 10 }), '[sdk:10]'],
    ['an unlisted kind', () => ({ error: 'x', errorKind: 'strange', errorCode: 7 }), '[native_response:7]'],
    ['no usable token', () => ({ idToken: '' }), '[native_response]'],
  ])('%s', async (_name, answer, brackets) => {
    emulateDevice({ agent: userAgents.windows, host: true });
    installFakeBridge({ 'plugin:native-auth|google_sign_in': answer });
    const failure = await nativeGoogleCredential(nonce).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(GoogleSignInError);
    expect((failure as Error).message).toBe(`Google sign-in could not complete. Please try again. ${brackets}`);
  });

  it('a build without the desktop client fails as unconfigured and asks the host nothing', async () => {
    emulateDevice({ agent: userAgents.linux, host: true });
    const bridge = installFakeBridge({ 'plugin:native-auth|google_sign_in': () => Promise.reject('Invalid Google server client ID') });
    clientIds.windowsGoogleClientIds.clientId = '';
    try {
      const failure = await nativeGoogleCredential(nonce).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(GoogleSignInError);
      expect((failure as Error).message).toBe('Google sign-in could not complete. Please try again. [configuration]');
      expect(bridge.calls).toEqual([]);
    } finally {
      clientIds.windowsGoogleClientIds.clientId = 'desktop-client';
    }
  });

  it('a cancellation is null on the desktop and a failure on Android', async () => {
    emulateDevice({ agent: userAgents.linux, host: true });
    installFakeBridge({ 'plugin:native-auth|google_sign_in': () => ({ cancelled: true }) });
    await expect(nativeGoogleCredential(nonce)).resolves.toBeNull();
    leaveDevice();
    emulateDevice({ agent: userAgents.androidPhone, host: true });
    installFakeBridge({ 'plugin:native-auth|google_sign_in': () => ({ cancelled: true }) });
    await expect(nativeGoogleCredential(nonce)).rejects.toThrow(/^Google sign-in could not complete. Please try again.$/);
  });

  it('refuses where the platform has no native sign-in, and Apple everywhere but Apple hosts', async () => {
    emulateDevice({ agent: chromiumOnLinux, host: false });
    await expect(nativeGoogleCredential(nonce)).rejects.toThrow('Google sign-in is unavailable on this device.');
    await expect(googleSignOut()).resolves.toBeUndefined();
    leaveDevice();
    emulateDevice({ agent: userAgents.linux, host: true });
    await expect(nativeAppleCredential(nonce)).rejects.toThrow(
      'Apple sign-in is available only in the native app on Apple devices.',
    );
  });

  it.each([
    [{ error: 'x', errorKind: 'timeout' }, 'Apple sign-in timed out. The authorization window has been closed. Please try again.'],
    [{ error: 'x', errorDomain: 'AKAuthenticationError', errorCode: -7003 }, 'Apple sign-in did not complete. (AKAuthenticationError -7003)'],
    [{ error: 'x' }, 'Apple sign-in did not complete.'],
    [{ code: 'c' }, 'Apple did not return complete sign-in details. Please try again.'],
  ])('an Apple host answer %j fails with its text', async (answer, text) => {
    emulateDevice({ agent: userAgents.mac, host: true });
    installFakeBridge({ 'plugin:native-auth|sign_in': () => answer });
    await expect(nativeAppleCredential(nonce)).rejects.toThrow(text);
  });
});
