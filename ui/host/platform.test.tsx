import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emulateDevice, leaveDevice, resizeWindow, userAgents as agents, type Device } from '../testing/device';
import {
  analyticsPlatform,
  clientPlatform,
  isNativeHost,
  isNativeIos,
  isNativeLinux,
  isNativeMac,
  isNativeWindows,
  isSmallPhone,
  useWideViewport,
} from './platform';

afterEach(leaveDevice);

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
    emulateDevice(device);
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

describe('analyticsPlatform', () => {
  it.each<[string, string, string]>([
    ['Windows', agents.windows, 'windows'],
    ['macOS', agents.mac, 'mac'],
    ['iPhone (its agent says "like Mac OS X")', agents.iphone, 'mac'],
    ['Linux', agents.linux, 'web'],
    ['Android', agents.androidPhone, 'web'],
  ])('labels a %s agent %s', (_name, agent, label) => {
    expect(analyticsPlatform(agent)).toBe(label);
  });
});

describe('useWideViewport', () => {
  function Probe() {
    return <output>{useWideViewport() ? 'wide' : 'narrow'}</output>;
  }

  it('follows resizes across 760 and stops listening when unmounted', () => {
    resizeWindow(760, 900);
    const removeListener = vi.spyOn(window, 'removeEventListener');
    const view = render(<Probe />);
    expect(screen.getByRole('status').textContent).toBe('narrow');
    act(() => {
      resizeWindow(761, 900);
      window.dispatchEvent(new Event('resize'));
    });
    expect(screen.getByRole('status').textContent).toBe('wide');
    view.unmount();
    expect(removeListener).toHaveBeenCalledWith('resize', expect.any(Function));
  });
});
