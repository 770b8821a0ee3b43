// The shell plugins in the real host: files through the file scope, the path
// and app queries, and the app's own document commands.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { descendants } from '../fixtures/process-memory.mjs';
import { preparedDocuments } from '../prepared.mjs';
import { makeFileChooser } from './file-chooser.mjs';
import { hostBinary, startHost } from './harness.mjs';
import { libraryFlows } from './library-flows.mjs';

const APP_DATA = 14;

describe('shell plugins in the host', () => {
  let host;
  // The GTK open dialog, answered as the reader would, for an import.
  const work = mkdtempSync(path.join(tmpdir(), 'tervalon-host-plugins-'));
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const { until, addBook, noticeShows } = libraryFlows(() => host, { timeoutMs: 60_000 });
  before(async () => {
    host = await startHost({ env: chooser.env });
    await host.waitForPage();
  });
  after(async () => {
    // The app must be gone before its folders are removed.
    await host?.closeWindow();
    await host?.stop();
    rmSync(work, { recursive: true, force: true });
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

  it('goes on answering the page through a flood of half requests that takes every descriptor the host has, and reads and imports at once after it', async () => {
    const file = 'books/e2e-road.bin';
    // The page's read through the road, or what kept it from coming within 20 s.
    const read = (path = file) =>
      host.executeAsync(
        `const [file, done] = arguments;
         const late = new Promise((resolve) => setTimeout(() => resolve('no answer in 20 s'), 20_000));
         const bytes = window.__TERVALON_IPC__.bookBytes({ path: file, ranges: [[0, 3]] })
           .then((answer) => Array.from(new Uint8Array(answer)), (error) => String(error));
         Promise.race([bytes, late]).then(done);`,
        [path],
      );
    assert.deepEqual(await read(), [0, 7, 14]);
    const origin = await host.execute(
      "return new URL(performance.getEntriesByType('resource').map((entry) => entry.name).find((name) => name.startsWith('http://127.0.0.1:'))).origin;",
    );
    const binary = realpathSync(hostBinary);
    const hostPid = descendants().find((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === binary;
      } catch {
        return false;
      }
    });
    assert.ok(hostPid, 'the host runs below this test');
    const held = () => readdirSync(`/proc/${hostPid}/fd`).length;
    const [, limit] = /^Max open files\s+(\d+)/m.exec(readFileSync(`/proc/${hostPid}/limits`, 'utf8'));
    // Room for 64 more descriptors: far fewer than the connections the flood
    // opens, and than those the road lets wait for a key at the host's
    // starting limit, so that the flood alone takes every one.
    const room = held() + 64;
    execFileSync('prlimit', [`--pid=${hostPid}`, `--nofile=${room}:`]);
    const flood = [];
    let most = 0;
    // Once the flood has run it out, for a moment too short to see from here,
    // the host holds 16 fewer such connections than it did.
    const ranOut = room - 16 - 2;
    const sampling = setInterval(() => (most = Math.max(most, held())), 1);
    try {
      await Promise.all(
        Array.from({ length: 1500 }, () => new Promise((resolve) => {
          const socket = net.connect(Number(new URL(origin).port), '127.0.0.1', () => {
            socket.write('POST /aaaaaaaa');
            most = Math.max(most, held());
            resolve();
          });
          socket.on('error', resolve);
          socket.on('close', resolve);
          flood.push(socket);
        })),
      );
      for (const end = Date.now() + 5_000; most < ranOut && Date.now() < end;) {
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      clearInterval(sampling);
      assert.ok(most >= ranOut, `the flood took the host's descriptors: at most ${most} of ${room}`);
      assert.deepEqual(await read(), [0, 7, 14], 'a read while the flood holds its connections');
      for (const socket of flood) socket.destroy();

      // Within seconds of the flood's end: a read, and a book added through
      // the open dialog, whose cover the page draws from the book's bytes on
      // the same road.
      assert.deepEqual(await read(), [0, 7, 14], 'a read once the flood let go');
      await until('the library', () => host.execute('return !!document.querySelector(".empty-library, .app-library");'));
      const documents = preparedDocuments();
      const picked = path.join(work, 'Usrguide.pdf');
      copyFileSync(documents.path('usrguide.pdf'), picked);
      await addBook(chooser, [`pick ${picked}`]);
      await noticeShows('Added to your bookshelf. Start reading.');
      // The book opens at its first page, drawn from bytes read on the road.
      await until('the first page\'s text', () => host.execute('return document.body.innerText.includes("LATEX for authors");'));
      const added = await until('the added book stored', async () => {
        const books = await host.invoke('local_storage', { action: 'list', args: { table: 'books' } });
        return books.value?.find((book) => book.title === 'Usrguide');
      });
      assert.deepEqual(await read(added.filePath), [...documents.bytes('usrguide.pdf').subarray(0, 3)], 'the added book read on the road');
    } finally {
      clearInterval(sampling);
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
