// The shell plugins in the real host: files through the file scope, the path
// and app queries, and the app's own document commands.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { descendants } from '../fixtures/process-memory.mjs';
import { hostBinary, startHost } from './harness.mjs';

const APP_DATA = 14;

describe('shell plugins in the host', () => {
  let host;
  before(async () => {
    host = await startHost();
    await host.waitForPage();
  });
  after(async () => {
    // The app must be gone before its folders are removed.
    await host?.closeWindow();
    await host?.stop();
  });

  it('reads back a written book file byte for byte, in ranges only', async () => {
    const bytes = Array.from({ length: 70000 }, (_, i) => (i * 31 + (i >> 8)) & 0xff);
    const made = await host.invoke('plugin:fs|mkdir', { path: 'books', options: { baseDir: APP_DATA, recursive: true } });
    assert.deepEqual(made, { ok: true, value: null });
    const file = 'books/e2e-ünïcode name.bin';
    const written = await host.invoke('plugin:fs|write_file', { bytes }, {
      headers: { 'Tervalon-Path': file, 'Tervalon-Options': JSON.stringify({ baseDir: APP_DATA }) },
    });
    assert.deepEqual(written, { ok: true, value: null });
    // A book file is read in bounded ranges only, never whole.
    assert.deepEqual(await host.invoke('plugin:fs|read_file', { path: file, options: { baseDir: APP_DATA } }), {
      ok: false,
      error: `book files are read in ranges only: ${path.join(host.appData, file)}`,
    });
    const read = await host.invoke('read_book_range', { path: file, offset: 0, length: bytes.length });
    assert.equal(read.ok, true, JSON.stringify(read.error));
    assert.deepEqual(read.value.bytes, bytes);
  });

  it('reads book bytes on the loopback road, which answers only this run\'s page with its key', async () => {
    const bytes = Array.from({ length: 300 }, (_, i) => (i * 7) & 0xff);
    const file = 'books/e2e-road.bin';
    const written = await host.invoke('plugin:fs|write_file', { bytes }, {
      headers: { 'Tervalon-Path': file, 'Tervalon-Options': JSON.stringify({ baseDir: APP_DATA }) },
    });
    assert.deepEqual(written, { ok: true, value: null });
    const seen = await host.executeAsync(
      `const [file, done] = arguments;
       (async () => {
         const ipc = window.__TERVALON_IPC__;
         const joined = Array.from(new Uint8Array(await ipc.bookBytes({ path: file, ranges: [[0, 3], [290, 10]] })));
         const tail = Array.from(new Uint8Array(await ipc.bookBytes({ path: file, offset: 295, length: 100 })));
         const refusals = [];
         for (const request of [{ path: '../../outside', ranges: [[0, 1]] }, { path: file, ranges: [[299, 2]] }]) {
           refusals.push(await ipc.bookBytes(request).then(() => 'answered', (error) => String(error)));
         }
         // The road's origin with another key, and any other loopback port, answer the page nothing.
         const road = performance.getEntriesByType('resource').map((entry) => entry.name).find((name) => name.startsWith('http://127.0.0.1:'));
         const origin = new URL(road).origin;
         const wrongKey = await fetch(origin + '/' + 'x'.repeat(64), { method: 'POST', body: '{}' }).then((r) => r.status, () => 'blocked');
         const otherPort = await fetch('http://127.0.0.1:9/', { method: 'POST', body: '{}' }).then((r) => r.status, () => 'blocked');
         return { joined, tail, refusals, wrongKey, otherPort };
       })().then(done, (error) => done({ error: String(error) }));`,
      [file],
    );
    assert.deepEqual(seen.joined, [...bytes.slice(0, 3), ...bytes.slice(290, 300)], JSON.stringify(seen));
    assert.deepEqual(seen.tail, bytes.slice(295));
    assert.match(seen.refusals[0], /^forbidden path: .*outside$/);
    assert.equal(seen.refusals[1], 'The book file ended before byte 301');
    assert.equal(seen.wrongKey, 403);
    assert.equal(seen.otherPort, 'blocked');
  });

  it('goes on answering the page through a flood of half requests from another process, and after it', async () => {
    const file = 'books/e2e-road.bin';
    // The page's read through the road, or what kept it from coming within 20 s.
    const read = () =>
      host.executeAsync(
        `const [file, done] = arguments;
         const late = new Promise((resolve) => setTimeout(() => resolve('no answer in 20 s'), 20_000));
         const bytes = window.__TERVALON_IPC__.bookBytes({ path: file, ranges: [[0, 3]] })
           .then((answer) => Array.from(new Uint8Array(answer)), (error) => String(error));
         Promise.race([bytes, late]).then(done);`,
        [file],
      );
    assert.deepEqual(await read(), [0, 7, 14]);
    const origin = await host.execute(
      "return new URL(performance.getEntriesByType('resource').map((entry) => entry.name).find((name) => name.startsWith('http://127.0.0.1:'))).origin;",
    );
    // The host at the usual desktop limit of open files.
    const binary = realpathSync(hostBinary);
    const hostPid = descendants().find((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === binary;
      } catch {
        return false;
      }
    });
    assert.ok(hostPid, 'the host runs below this test');
    const [, limit] = /^Max open files\s+(\d+)/m.exec(readFileSync(`/proc/${hostPid}/limits`, 'utf8'));
    execFileSync('prlimit', [`--pid=${hostPid}`, '--nofile=1024:']);
    const flood = [];
    try {
      await Promise.all(
        Array.from({ length: 1500 }, () => new Promise((resolve) => {
          const socket = net.connect(Number(new URL(origin).port), '127.0.0.1', () => {
            socket.write('POST /aaaaaaaa');
            resolve();
          });
          socket.on('error', resolve);
          socket.on('close', resolve);
          flood.push(socket);
        })),
      );
      assert.deepEqual(await read(), [0, 7, 14], 'a read while the flood holds its connections');
      for (const socket of flood) socket.destroy();
      assert.deepEqual(await read(), [0, 7, 14], 'a read once the flood let go');
    } finally {
      for (const socket of flood) socket.destroy();
      execFileSync('prlimit', [`--pid=${hostPid}`, `--nofile=${limit}:`]);
    }
  });

  it('refuses paths outside the file scope with their name', async () => {
    const outside = path.join(host.folders.home, 'outside', 'private.txt');
    await mkdir(path.dirname(outside), { recursive: true });
    await writeFile(outside, 'private');
    assert.deepEqual(await host.invoke('plugin:fs|read_file', { path: outside }), {
      ok: false,
      error: `forbidden path: ${outside}`,
    });
    const webView = path.join(host.appData, 'EBWebView', 'x');
    assert.deepEqual(await host.invoke('plugin:fs|read_file', { path: 'EBWebView/x', options: { baseDir: 15 } }), {
      ok: false,
      error: `forbidden path: ${webView}`,
    });
    // The document copy reads only what the reader picked in the open dialog.
    const imported = await host.invoke('import_native_document', {
      uri: outside,
      id: '6f1c2a8e-9b7d-4c3e-8f21-0a1b2c3d4e5f',
    });
    assert.deepEqual(imported, { ok: false, error: 'Only a document picked in the open dialog can be imported' });
  });

  it('answers the path and package queries', async () => {
    assert.deepEqual(await host.invoke('plugin:path|basename', { path: '/home/reader/Books/Moby Dick.pdf' }), {
      ok: true,
      value: 'Moby Dick.pdf',
    });
    assert.deepEqual(await host.invoke('plugin:app|version', {}), { ok: true, value: '1.1.2' });
    assert.deepEqual(await host.invoke('plugin:app|name', {}), { ok: true, value: 'Tervalon - Orvessa' });
    assert.deepEqual(await host.invoke('lookup_system_dictionary', { word: 'well-known' }), {
      ok: false,
      error: 'System dictionary is unavailable on this platform',
    });
  });
});
