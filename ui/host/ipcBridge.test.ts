// The injected bridge script, run in the test's DOM against a fake host that
// answers the way the native door does.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { deflateSync } from 'node:zlib';
import { bridgeScript } from '../testing/bridgeScript';
import { fileWriteHeaders, invoke, listen } from './ipc';
import { isNativeHost } from './platform';

interface SeenRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

function answer(status: number, body: BodyInit, contentType: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': contentType } });
}

let seen: SeenRequest[];
let reply: (request: SeenRequest) => Response;

beforeEach(() => {
  seen = [];
  reply = () => answer(200, 'null', 'application/json');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const request = {
        url,
        method: String(init.method),
        headers: init.headers as Record<string, string>,
        body: init.body,
      };
      seen.push(request);
      return reply(request);
    }),
  );
});

beforeAll(() => {
  // As the host injects it: once per page, with this run's key in place.
  new Function(bridgeScript('test-key', null))();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the injected IPC bridge', () => {
  it('asks for large JSON answers deflated and reads them inflated', async () => {
    const value = { nodes: Array.from({ length: 2000 }, (_, index) => ({ id: `node-${index}`, title: 'A passage ü' })) };
    reply = () => answer(200, new Uint8Array(deflateSync(JSON.stringify(value))), 'application/x-tervalon-json-deflate');
    await expect(invoke('local_storage', { action: 'list', args: { table: 'nodes' } })).resolves.toEqual(value);
    expect(seen[0].headers['Tervalon-Accept-Encoding']).toBe('deflate');
  });

  it('posts JSON arguments with the run key to the encoded command URL', async () => {
    reply = () => answer(200, '{"ok":[1,2]}', 'application/json');
    expect(isNativeHost()).toBe(true);
    await expect(invoke('plugin:fs|read_dir', { path: '/tmp/ä' })).resolves.toEqual({ ok: [1, 2] });
    expect(seen).toHaveLength(1);
    expect(seen[0].url).toBe('ipc://localhost/plugin%3Afs%7Cread_dir');
    expect(seen[0].method).toBe('POST');
    expect(seen[0].headers['Content-Type']).toBe('application/json');
    expect(seen[0].headers['Tervalon-Invoke-Key']).toBe('test-key');
    expect(seen[0].body).toBe('{"path":"/tmp/ä"}');
  });

  it('sends bytes, Blobs included, as an ArrayBuffer with percent-encoded headers', async () => {
    const bytes = new Uint8Array([0, 1, 2, 250, 251]);
    for (const payload of [bytes, bytes.buffer, new Uint8Array([9, ...bytes]).subarray(1), new Blob([bytes])]) {
      seen = [];
      await invoke('plugin:fs|write_file', payload, {
        headers: fileWriteHeaders('/tmp/书 1.txt', { append: true }),
      });
      const [request] = seen;
      expect(request.headers['Content-Type']).toBe('application/octet-stream');
      // A blob's buffer may come from another realm than the test's, as the tests' blobs are Node's.
      expect(Object.prototype.toString.call(request.body)).toBe('[object ArrayBuffer]');
      expect([...new Uint8Array(request.body as ArrayBuffer)]).toEqual([...bytes]);
      expect(request.headers['Tervalon-Path']).toBe('%2Ftmp%2F%E4%B9%A6%201.txt');
      expect(decodeURIComponent(request.headers['Tervalon-Options'])).toBe('{"append":true}');
    }
  });

  it('resolves raw byte answers as an ArrayBuffer', async () => {
    reply = () => answer(200, new Uint8Array([7, 8, 9]), 'application/octet-stream');
    const value = await invoke<ArrayBuffer>('plugin:fs|read_file', { path: '/a' });
    expect([...new Uint8Array(value)]).toEqual([7, 8, 9]);
  });

  it('rejects a 400 with the error value unchanged', async () => {
    for (const error of ['Command nope not found', { code: 3 }]) {
      reply = () => answer(400, JSON.stringify(error), 'application/json');
      await expect(invoke('nope')).rejects.toEqual(error);
    }
    reply = () => answer(403, 'forbidden', 'text/plain');
    await expect(invoke('local_storage', {})).rejects.toThrow(/status 403/);
  });

  it('delivers host events to the listeners of their channel until they unlisten', () => {
    const progress: unknown[] = [];
    const stop = listen<{ chunk: number }>('updater://progress', (payload) => progress.push(payload.chunk));
    const deliver = (window as unknown as { __TERVALON_IPC__: { deliverEvent(c: string, p: unknown): void } })
      .__TERVALON_IPC__.deliverEvent;
    deliver('updater://progress', { chunk: 5 });
    deliver('other', { chunk: 6 });
    stop();
    deliver('updater://progress', { chunk: 7 });
    expect(progress).toEqual([5]);
  });

  it("answers an event with a promise that settles once its listeners' promises have, whatever their outcome", async () => {
    const deliver = (window as unknown as { __TERVALON_IPC__: { deliverEvent(c: string, p: unknown): unknown } })
      .__TERVALON_IPC__.deliverEvent;
    let finish = () => {};
    const saving = new Promise<void>((resolve) => (finish = resolve));
    const stops = [
      listen('window://closing', () => saving),
      listen('window://closing', () => Promise.reject(new Error('failed save'))),
      listen('window://closing', () => undefined),
    ];
    let settled = false;
    const answer = deliver('window://closing', null) as Promise<unknown>;
    void answer.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    finish();
    await expect(answer).resolves.toBe(true);
    // Listeners that answer nothing get nothing to wait for.
    for (const stop of stops.slice(0, 2)) stop();
    expect(deliver('window://closing', null)).toBeUndefined();
    stops[2]!();
  });
});
