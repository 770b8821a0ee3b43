// The web process killed while the page waits for many large book reads: the
// reads of the page that went end with it, so the next page's first read of a
// book is answered as on an idle host, not after the dead page's bytes. (How
// fast is a figure of bench/store; here the read is only waited for.)
import assert from 'node:assert/strict';
import { closeSync, ftruncateSync, mkdirSync, openSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { preparedBundle } from '../prepared.mjs';
import { startHost, until } from './harness.mjs';
import { killWebProcess } from './webProcessKill.mjs';

const MiB = 1024 * 1024;
const book = 'books/00000000-0000-4000-8000-0000000063b1.bin';

let host;
let storeScript;

/** The page's answer, or null while there is no page to answer yet. */
const ask = (script) => host.execute(script).catch(() => null);

before(async () => {
  [storeScript, host] = await Promise.all([preparedBundle('hostStore'), startHost({ attached: true })]);
  await host.waitForPage();
  await until('the library', () => ask("return document.querySelector('.app-library') !== null;"));
  mkdirSync(path.join(host.appData, 'books'), { recursive: true });
  const fd = openSync(path.join(host.appData, book), 'w');
  ftruncateSync(fd, 192 * MiB);
  closeSync(fd);
});

after(async () => {
  await host?.stop();
});

test("a page killed with 60 reads of 64 MiB waiting takes its reads with it: the next page's first read is answered", async () => {
  await host.execute(storeScript);
  // Through the page's one road for book bytes, and as many straight to the host at its cap per answer.
  const asked = await host.execute(
    `const [path, MiB] = arguments;
     window.benchReads = [
       ...Array.from({ length: 60 }, (_, i) => window.tervalonStore.readBookRange(path, (i % 3) * 64 * MiB, 64 * MiB)),
       ...Array.from({ length: 60 }, (_, i) => window.__TERVALON_IPC__.invoke('read_book_range', { path, offset: (i % 40) * 4 * MiB, length: 4 * MiB })),
     ].map((read) => read.catch(() => null));
     return window.benchReads.length;`,
    [book, MiB],
  );
  assert.equal(asked, 120);
  await killWebProcess(host);
  await until('the library again', () => ask("return document.querySelector('.app-library') !== null;"), 60_000);
  const read = await host.executeAsync(
    `const [path, done] = arguments;
     const started = performance.now();
     window.__TERVALON_IPC__.invoke('read_book_range', { path, offset: 0, length: 65536 })
       .then((bytes) => done({ length: bytes.byteLength, ms: performance.now() - started }), (error) => done({ error: String(error) }));`,
    [book],
  );
  assert.equal(read.length, 65536, JSON.stringify(read));
  console.log(`the new page's first read: ${read.ms.toFixed(0)} ms`);
});
