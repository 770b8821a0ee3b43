// The device a platform test runs on: its user agent, touch points and window
// size, inside the host or in a plain browser.
import { vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge } from './fakeBridge';

export const userAgents = {
  windows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0',
  linux: 'Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko)',
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  androidPhone: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Mobile Safari/537.36',
  androidTablet: 'Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36',
} as const;

export interface Device {
  agent: string;
  /** Inside the host: the bridge is on `window`. */
  host: boolean;
  touchPoints?: number;
  width?: number;
  height?: number;
}

export function resizeWindow(width: number, height: number): void {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
}

export function emulateDevice({ agent, host, touchPoints = 0, width = 1280, height = 900 }: Device): void {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
  Object.defineProperty(navigator, 'maxTouchPoints', { value: touchPoints, configurable: true });
  resizeWindow(width, height);
  if (host) installFakeBridge();
}

/** Back to the test environment's own device; for `afterEach`. */
export function leaveDevice(): void {
  vi.restoreAllMocks();
  uninstallFakeBridge();
  document.documentElement.className = '';
}
