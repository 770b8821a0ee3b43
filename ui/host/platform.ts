// Which host or browser the page runs in, read from the bridge's presence and
// the user agent at every call; nothing is cached.
import { useSyncExternalStore } from 'react';
import { ipcBridgeProperty } from './ipc';

const wideViewportMinimum = 760;
const smallPhoneSide = 600;

const androidAgent = /Android/i;
const windowsAgent = /Windows/i;
const macAgent = /Macintosh|Mac OS X/i;

/** Inside the host: the bridge property is on `window` (its presence is tested, nothing is called). */
export function isNativeHost(): boolean {
  return typeof window !== 'undefined' && ipcBridgeProperty in window;
}

function userAgent(): string {
  return typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '');
}

function userAgentMatches(pattern: RegExp): boolean {
  return pattern.test(userAgent());
}

/** The user agent names Android, inside a host or in a plain browser. */
export function isAndroid(): boolean {
  return userAgentMatches(androidAgent);
}

export function isAndroidHost(): boolean {
  return isNativeHost() && isAndroid();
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
  return isNativeHost() && userAgentMatches(macAgent) && !isNativeIos();
}

export function isNativeWindows(): boolean {
  return isNativeHost() && userAgentMatches(windowsAgent);
}

export function isNativeLinux(): boolean {
  return isNativeHost() && userAgentMatches(/Linux/i) && !isAndroid();
}

// The desktop host: every rule written for the Windows host holds for the Linux host too.
export function isNativeDesktop(): boolean {
  return isNativeWindows() || isNativeLinux();
}

export type ClientPlatform = 'ios' | 'macos' | 'android' | 'windows' | 'linux' | 'web';

export function clientPlatform(): ClientPlatform {
  if (isNativeIos()) return 'ios';
  if (isNativeMac()) return 'macos';
  if (isAndroid()) return 'android';
  if (userAgentMatches(windowsAgent)) return 'windows';
  if (isNativeLinux()) return 'linux';
  return 'web';
}

export type AnalyticsPlatform = 'windows' | 'mac' | 'web';

/** The platform label of analytics hits: the given user agent alone decides, host or not. */
export function analyticsPlatform(agent: string): AnalyticsPlatform {
  if (windowsAgent.test(agent)) return 'windows';
  if (macAgent.test(agent)) return 'mac';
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
