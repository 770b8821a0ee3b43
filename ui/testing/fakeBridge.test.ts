// The shared fake bridge, reached the way the interface reaches the host.
import { afterEach, describe, expect, it } from 'vitest';
import { fileWriteHeaders, invoke, listen } from '../host/ipc';
import { isNativeHost } from '../host/platform';
import { installFakeBridge, uninstallFakeBridge } from './fakeBridge';

afterEach(uninstallFakeBridge);

describe('the fake bridge', () => {
  it('answers from its handlers, records every call, and rejects as the host does', async () => {
    const bridge = installFakeBridge({ echo: (payload) => payload });
    expect(isNativeHost()).toBe(true);
    await expect(invoke('echo', { a: 1 })).resolves.toEqual({ a: 1 });
    await expect(invoke('missing')).rejects.toBe('Command missing not found');

    bridge.handlers.fails = () => {
      throw new Error('disk full');
    };
    bridge.handlers.refuses = () => Promise.reject({ code: 3 });
    await expect(invoke('fails')).rejects.toBe('disk full');
    await expect(invoke('refuses')).rejects.toEqual({ code: 3 });

    const headers = fileWriteHeaders('/a');
    await invoke('echo', new Uint8Array([1]), { headers }).catch(() => undefined);
    expect(bridge.commands()).toEqual(['echo', 'missing', 'fails', 'refuses', 'echo']);
    expect(bridge.calls[0]).toEqual({ cmd: 'echo', payload: { a: 1 } });
    expect(bridge.calls[4]!.options).toEqual({ headers });
  });

  it("delivers events to the channel's listeners until they unlisten", () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = listen('progress', (payload) => seen.push(payload));
    listen('other', () => seen.push('wrong channel'));
    bridge.emit('progress', 1);
    stop();
    bridge.emit('progress', 2);
    expect(seen).toEqual([1]);
  });

  it('leaves the page without a host once uninstalled', async () => {
    installFakeBridge({ echo: () => 'answer' }).uninstall();
    expect(isNativeHost()).toBe(false);
    await expect(invoke('echo')).rejects.toThrow('echo needs the host');
  });
});
