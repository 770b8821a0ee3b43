// The host's web process ended from outside while a book is open, as a crash
// or the kernel's out-of-memory killer would end it: the host loads the app
// again instead of leaving a dead window, the reader is told, and the book
// with its map, saved before, is all there.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { documentData, readerBook, writeReaderBook } from '../browser/reader-sample.mjs';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import { hostBinary, startHost, until } from './harness.mjs';
import { killWebProcess } from './webProcessKill.mjs';

const bookId = '00000000-0000-4000-8000-0000000019a1';
const title = 'Guide read when the page died';
const excerpt = (quote, y) => ({ quote, locator: { kind: 'pdf', page: 1, rects: [{ x: 0.1, y, width: 0.5, height: 0.02 }] } });
const sample = readerBook(bookId, title, [excerpt('A first saved excerpt', 0.2), excerpt('A second saved excerpt', 0.3)]);

let host;
let storeScript;
// A port already listened on, handed to the host's first start: as when
// another program takes the inspector's port before the host binds it.
let takenPort;

const runInPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
/** The page's answer, or null while there is no page to answer yet. */
const ask = (script, args) => host.execute(script, args).catch(() => null);

before(async () => {
  assert.ok(existsSync(hostBinary), `the host executable is missing: ${hostBinary}`);
  takenPort = net.createServer();
  await new Promise((resolve) => takenPort.listen(0, '127.0.0.1', resolve));
  [storeScript, host] = await Promise.all([
    preparedBundle('readerStore'),
    startHost({ attached: true, inspectorPort: takenPort.address().port }),
  ]);
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  await runInPage(writeReaderBook, { ...sample, data: documentData(preparedDocuments().path('usrguide.pdf')) });
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await host.waitForPage();
});

after(async () => {
  await host?.stop();
  takenPort?.close();
});

test('a host whose inspector port was taken is started again on another', () => {
  assert.equal(host.starts, 2);
});

test('a killed web process gives the app back with a word to the reader, and what was saved is all there', async () => {
  await until('the card of the book', () => ask("return document.querySelector('.book-card .book-open') !== null;"));
  await host.press('.book-card .book-open');
  await until('the open book', () => ask("return document.querySelector('#root .app-reading .pdf-page canvas') !== null;"), 120_000);

  await killWebProcess(host);
  // The notice shows for a few seconds from the new page's start: its log starts at once.
  await host.watchNotices();
  await until('the library again', () => ask("return document.querySelector('.app-library .book-card') !== null;"), 60_000);
  await host.noticeShows('The app stopped unexpectedly and was reloaded. Your saved work is safe.');
  // The mark of the restart is gone from the address: a reload of the reader's own says nothing.
  assert.equal(await host.execute('return location.search;'), '');

  const stored = await runInPage(
    async (id) => ({
      title: (await window.tervalonReaderStore.getBook(id))?.title ?? null,
      nodes: (await window.tervalonReaderStore.listNodes(id)).map((node) => node.title).sort(),
    }),
    bookId,
  );
  assert.deepEqual(stored, { title, nodes: [title, 'A first saved excerpt', 'A second saved excerpt'].sort() });
});
