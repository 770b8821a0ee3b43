import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, uninstallFakeBridge } from '../testing/fakeBridge';
import { settle } from '../testing/settle';

const register = vi.fn(() => Promise.resolve(undefined));
const workboxes: Array<{ url: string; options: unknown; listeners: Map<string, (event: object) => void> }> = [];

vi.mock('workbox-window', () => ({
  Workbox: class {
    listeners = new Map<string, (event: object) => void>();
    constructor(url: string, options: unknown) {
      workboxes.push({ url, options, listeners: this.listeners });
    }
    addEventListener(type: string, listener: (event: object) => void) {
      this.listeners.set(type, listener);
    }
    register = register;
  },
}));

const { applyServiceWorkerPolicy } = await import('./serviceWorkerPolicy');

function fakeContainer(registrations: number, controlled: boolean) {
  const unregister = vi.fn(() => Promise.resolve(true));
  const container = {
    controller: controlled ? {} : null,
    getRegistrations: vi.fn(() => Promise.resolve(Array.from({ length: registrations }, () => ({ unregister })))),
  };
  Object.defineProperty(navigator, 'serviceWorker', { value: container, configurable: true });
  return { container, unregister };
}

function fakeReload() {
  const reload = vi.fn();
  vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
  return reload;
}

afterEach(() => {
  vi.restoreAllMocks();
  workboxes.length = 0;
  register.mockClear();
  delete (navigator as unknown as Record<string, unknown>).serviceWorker;
  uninstallFakeBridge();
});

describe('service workers inside the host', () => {
  it.each([
    [2, true, 1],
    [1, false, 0],
    [0, false, 0],
  ])('%i leftover registrations, controlled %s: unregistered, reloads %i', async (count, controlled, reloads) => {
    installFakeBridge();
    const { unregister } = fakeContainer(count, controlled);
    const reload = fakeReload();
    applyServiceWorkerPolicy();
    await settle();
    expect(unregister).toHaveBeenCalledTimes(count);
    expect(reload).toHaveBeenCalledTimes(reloads);
    expect(workboxes).toEqual([]);
  });
});

describe('service worker in a plain browser', () => {
  it('registers ./sw.js at once as a classic script and reloads only for an update or another tab', async () => {
    fakeContainer(0, false);
    const reload = fakeReload();
    applyServiceWorkerPolicy();
    await settle();
    expect(workboxes).toHaveLength(1);
    expect(workboxes[0]).toMatchObject({ url: './sw.js', options: { scope: './', type: 'classic' } });
    expect(register).toHaveBeenCalledWith({ immediate: true });
    const activated = workboxes[0]!.listeners.get('activated')!;
    activated({ isUpdate: false, isExternal: false });
    expect(reload).not.toHaveBeenCalled();
    activated({ isUpdate: true });
    activated({ isExternal: true });
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it('holds nothing up when the worker never registers nor becomes ready', async () => {
    // A browser may block workers (a policy, a private window): the page starts without one.
    const { container } = fakeContainer(0, false);
    const ready = vi.fn(() => new Promise(() => undefined));
    Object.defineProperty(container, 'ready', { get: ready });
    register.mockImplementationOnce(() => new Promise(() => undefined));
    expect(applyServiceWorkerPolicy()).toBeUndefined();
    await settle();
    expect(register).toHaveBeenCalledTimes(1);
    expect(ready).not.toHaveBeenCalled();
  });

  it('ignores a failed registration and does nothing without service-worker support', async () => {
    fakeContainer(0, false);
    register.mockImplementationOnce(() => Promise.reject(new Error('blocked')));
    applyServiceWorkerPolicy();
    await settle();
    delete (navigator as unknown as Record<string, unknown>).serviceWorker;
    applyServiceWorkerPolicy();
    await settle();
    expect(workboxes).toHaveLength(1);
  });
});
