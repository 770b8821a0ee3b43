import { afterEach, describe, expect, it } from 'vitest';
import { emulateDevice, leaveDevice, resizeWindow, userAgents as agents, type Device } from '../testing/device';
import { applyPlatformClasses } from './platformClasses';

afterEach(leaveDevice);

describe('root classes', () => {
  it.each<[string, Device, string[]]>([
    ['Windows host', { agent: agents.windows, host: true }, []],
    ['Linux host', { agent: agents.linux, host: true }, []],
    ['iPad host with desktop agent', { agent: agents.mac, host: true, touchPoints: 5 }, ['native-ios']],
    ['iPhone browser', { agent: agents.iphone, host: false, width: 390, height: 844 }, ['small-phone']],
    ['Android phone host', { agent: agents.androidPhone, host: true, width: 412, height: 915 }, ['android', 'small-phone']],
  ])('%s', (_name, device, classes) => {
    emulateDevice(device);
    applyPlatformClasses();
    expect([...document.documentElement.classList].sort()).toEqual(classes);
  });

  it('toggles small-phone when a resize crosses the 600 line', () => {
    emulateDevice({ agent: agents.androidPhone, host: true, width: 412, height: 915 });
    applyPlatformClasses();
    expect(document.documentElement.classList.contains('small-phone')).toBe(true);
    resizeWindow(700, 915);
    window.dispatchEvent(new Event('resize'));
    expect(document.documentElement.classList.contains('small-phone')).toBe(false);
    resizeWindow(599, 915);
    window.dispatchEvent(new Event('resize'));
    expect(document.documentElement.classList.contains('small-phone')).toBe(true);
  });
});
