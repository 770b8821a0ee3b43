// The backstop of an open PDF in the real host, stopped on purpose: the test
// host reports the web process's processor time a million times over
// (TERVALON_TEST_PROCESSOR_SCALE), so a good page that takes the engine a few
// seconds passes the backstop at its first reading. The page then says so;
// "Draw again" draws it at the reader's word, which only memory bounds.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { manyPathsLine, manyPathsPdf } from '../fixtures/hostile-documents.mjs';
import { readerBook, writeReaderBook } from '../browser/reader-sample.mjs';
import { preparedBundle } from '../prepared.mjs';
import { e2eHostBinary, startHost, until as waitUntil } from './harness.mjs';

const bookId = '00000000-0000-4000-8000-0000000068b1';
const until = (what, check) => waitUntil(what, check, 120_000);

let host;

before(async () => {
  host = await startHost({ env: { TERVALON_HOST_BINARY: e2eHostBinary, TERVALON_TEST_PROCESSOR_SCALE: '1000000' } });
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  const { book, nodes } = readerBook(bookId, 'Many squares');
  const data = manyPathsPdf(400_000).toString('base64');
  await host.runWithScript(await preparedBundle('readerStore'), 'tervalonReaderStore', writeReaderBook, { book, nodes, data });
  await host.execute('location.reload();');
  await host.waitForPage();
});

after(async () => {
  await host?.stop();
});

const pageShown = () =>
  host.execute(`
    const page = document.querySelector('.reader-shell:not(.pdf-page-reader) > .pdf-scroll > .pdf-page');
    return {
      stopped: page?.querySelector('.pdf-page-undrawn p')?.textContent ?? null,
      text: page?.querySelector('.textLayer')?.textContent ?? '',
      canvas: page?.querySelector('canvas') !== null,
    };`);

test('a page stopped by the backstop says so, and "Draw again" draws it', async () => {
  await host.press('.book-card .book-open');
  const stopped = await until('the page stopped', async () => (await pageShown()).stopped);
  assert.equal(stopped, 'This page was not drawn: drawing it took too much work.');
  await host.press('.pdf-page-undrawn button');
  const drawn = await until('the page drawn', async () => {
    const shown = await pageShown();
    return shown.text.includes(manyPathsLine) ? shown : null;
  });
  assert.equal(drawn.stopped, null);
  assert.equal(drawn.canvas, true);
});
