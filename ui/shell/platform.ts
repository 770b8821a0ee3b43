import { useSyncExternalStore } from 'react';

// The property under which the host injects its IPC bridge before any page script runs.
export const ipcBridgeProperty = '__TERVALON_IPC__';

const wideViewportMinimum = 760;
const smallPhoneSide = 600;

function userAgent(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '');
}

function userAgentMatches(pattern: RegExp): boolean {
  return pattern.test(userAgent());
}

export function isNativeHost(): boolean {
  return typeof window !== 'undefined' && ipcBridgeProperty in window;
}

// An iPad may present a desktop Macintosh user agent; its touch points give it away.
function iosUserAgent(): boolean {
  if (userAgentMatches(/iPhone|iPad|iPod/i)) return true;
  const touchPoints = typeof navigator === 'undefined' ? 0 : (navigator.maxTouchPoints ?? 0);
  return userAgentMatches(/Macintosh/i) && touchPoints > 1;
}

export function isNativeIos(): boolean {
  return isNativeHost() && iosUserAgent();
}

export function isNativeMac(): boolean {
  return isNativeHost() && userAgentMatches(/Macintosh|Mac OS X/i) && !isNativeIos();
}

export function isNativeWindows(): boolean {
  return isNativeHost() && userAgentMatches(/Windows/i);
}

export function isNativeLinux(): boolean {
  return isNativeHost() && userAgentMatches(/Linux/i) && !userAgentMatches(/Android/i);
}

// The desktop host: every rule written for the Windows host holds for the Linux host too.
export function isNativeDesktop(): boolean {
  return isNativeWindows() || isNativeLinux();
}

export type ClientPlatform = 'ios' | 'macos' | 'android' | 'windows' | 'linux' | 'web';

export function clientPlatform(): ClientPlatform {
  if (isNativeIos()) return 'ios';
  if (isNativeMac()) return 'macos';
  if (userAgentMatches(/Android/i)) return 'android';
  if (userAgentMatches(/Windows/i)) return 'windows';
  if (isNativeLinux()) return 'linux';
  return 'web';
}

export function isSmallPhone(): boolean {
  if (typeof window === 'undefined') return false;
  if (!userAgentMatches(/iPhone|iPod|Android.*Mobile/i)) return false;
  return Math.min(window.innerWidth, window.innerHeight) < smallPhoneSide;
}

function wideViewportSnapshot(): boolean {
  return typeof window !== 'undefined' && window.innerWidth > wideViewportMinimum;
}

function subscribeToResize(listener: () => void): () => void {
  window.addEventListener('resize', listener);
  return () => window.removeEventListener('resize', listener);
}

export function useWideViewport(): boolean {
  return useSyncExternalStore(subscribeToResize, wideViewportSnapshot, () => false);
}
