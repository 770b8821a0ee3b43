import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyPlatformClasses } from './platformClasses';
import {
  clientPlatform,
  isNativeHost,
  isNativeIos,
  isNativeLinux,
  isNativeMac,
  isNativeWindows,
  isSmallPhone,
  useWideViewport,
} from './platform';

const agents = {
  windows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0',
  linux: 'Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko)',
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  androidPhone: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Mobile Safari/537.36',
  androidTablet: 'Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36',
} as const;

interface Device {
  agent: string;
  host: boolean;
  touchPoints?: number;
  width?: number;
  height?: number;
}

function useDevice({ agent, host, touchPoints = 0, width = 1280, height = 900 }: Device) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
  Object.defineProperty(navigator, 'maxTouchPoints', { value: touchPoints, configurable: true });
  resize(width, height);
  if (host) Object.defineProperty(window, '__TERVALON_IPC__', { value: {}, configurable: true });
}

function resize(width: number, height: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
}

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).__TERVALON_IPC__;
  document.documentElement.className = '';
});

describe('platform tests by user agent', () => {
  it.each<[string, Device, Record<string, boolean>, string]>([
    ['Windows host', { agent: agents.windows, host: true }, { host: true, windows: true }, 'windows'],
    ['Windows browser', { agent: agents.windows, host: false }, {}, 'windows'],
    ['Linux host', { agent: agents.linux, host: true }, { host: true, linux: true }, 'linux'],
    ['Linux browser', { agent: agents.linux, host: false }, {}, 'web'],
    ['macOS host', { agent: agents.mac, host: true }, { host: true, mac: true }, 'macos'],
    ['macOS browser', { agent: agents.mac, host: false }, {}, 'web'],
    ['iPad with desktop agent in host', { agent: agents.mac, host: true, touchPoints: 5 }, { host: true, ios: true }, 'ios'],
    ['iPhone host', { agent: agents.iphone, host: true, width: 390, height: 844 }, { host: true, ios: true, smallPhone: true }, 'ios'],
    ['iPhone browser', { agent: agents.iphone, host: false, width: 390, height: 844 }, { smallPhone: true }, 'web'],
    ['Android host phone, landscape', { agent: agents.androidPhone, host: true, width: 915, height: 412 }, { host: true, smallPhone: true }, 'android'],
    ['Android tablet host, small window', { agent: agents.androidTablet, host: true, width: 500, height: 400 }, { host: true }, 'android'],
    ['phone with smaller side exactly 600', { agent: agents.androidPhone, host: false, width: 600, height: 900 }, {}, 'android'],
  ])('%s', (_name, device, truths, platform) => {
    useDevice(device);
    expect({
      host: isNativeHost(),
      ios: isNativeIos(),
      mac: isNativeMac(),
      windows: isNativeWindows(),
      linux: isNativeLinux(),
      smallPhone: isSmallPhone(),
    }).toEqual({ host: false, ios: false, mac: false, windows: false, linux: false, smallPhone: false, ...truths });
    expect(clientPlatform()).toBe(platform);
  });
});

describe('root classes', () => {
  it.each<[string, Device, string[]]>([
    ['Windows host', { agent: agents.windows, host: true }, []],
    ['Linux host', { agent: agents.linux, host: true }, []],
    ['iPad host with desktop agent', { agent: agents.mac, host: true, touchPoints: 5 }, ['native-ios']],
    ['iPhone browser', { agent: agents.iphone, host: false, width: 390, height: 844 }, ['small-phone']],
    ['Android phone host', { agent: agents.androidPhone, host: true, width: 412, height: 915 }, ['android', 'small-phone']],
  ])('%s', (_name, device, classes) => {
    useDevice(device);
    applyPlatformClasses();
    expect([...document.documentElement.classList].sort()).toEqual(classes);
  });

  it('toggles small-phone when a resize crosses the 600 line', () => {
    useDevice({ agent: agents.androidPhone, host: true, width: 412, height: 915 });
    applyPlatformClasses();
    expect(document.documentElement.classList.contains('small-phone')).toBe(true);
    resize(700, 915);
    window.dispatchEvent(new Event('resize'));
    expect(document.documentElement.classList.contains('small-phone')).toBe(false);
    resize(599, 915);
    window.dispatchEvent(new Event('resize'));
    expect(document.documentElement.classList.contains('small-phone')).toBe(true);
  });
});

describe('useWideViewport', () => {
  function Probe() {
    return <output>{useWideViewport() ? 'wide' : 'narrow'}</output>;
  }

  it('follows resizes across 760 and stops listening when unmounted', () => {
    resize(760, 900);
    const removeListener = vi.spyOn(window, 'removeEventListener');
    const view = render(<Probe />);
    expect(screen.getByRole('status').textContent).toBe('narrow');
    act(() => {
      resize(761, 900);
      window.dispatchEvent(new Event('resize'));
    });
    expect(screen.getByRole('status').textContent).toBe('wide');
    view.unmount();
    expect(removeListener).toHaveBeenCalledWith('resize', expect.any(Function));
  });
});
