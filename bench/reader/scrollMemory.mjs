// The web process's memory while the PDF reader's continuous list scrolls
// through the 1,000-page PDF in the real host (the same book and the same
// scroll as firstPage.mjs, without its timings): resident and proportional
// memory of the host's own web process before the book opens, after page 1,
// every 100 pages and a few seconds after the end. Goal: under 600 MiB after
// the whole scroll.
//
//   bash bench/builtHostXvfb.sh bench/reader/scrollMemory.mjs [LAST PAGE]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { addLibraryBook, cutSource, openReader, pageCount, scrollThrough, webProcessMemory } from './libraryBook.mjs';

const lastPage = Math.min(pageCount, Number(process.argv[2] ?? pageCount));
const work = mkdtempSync(path.join(tmpdir(), 'tervalon-scroll-memory-'));
const source = cutSource(work);
const bookId = '00000000-0000-4000-8000-0000000017c1';
const mib = ({ rss, pss }) => `${rss.toFixed(0)} MiB resident, ${pss.toFixed(0)} MiB proportional`;

const storeScript = await bundleUiModules('tervalonReaderStore', readerBundleModules);
const host = await startHost();
const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);

try {
  // Writing the book's bytes through the page takes its time on a busy machine.
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
  await addLibraryBook(host, inPage, { bookId, title: 'LaTeX2e sources', source });
  const memory = () => webProcessMemory(host.processId());
  console.log(`library: ${mib(memory())}`);
  await host.awaitInPage('page 1 of the book to show', openReader, 'LaTeX2e sources');
  console.log(`page 1: ${mib(memory())}`);
  let took = 0;
  let most = 0;
  for (let page = 100; page <= lastPage; page += 100) {
    const part = await host.awaitInPage(`the list to scroll to page ${page}`, scrollThrough, page, 900_000);
    took += part.ms;
    most = Math.max(most, part.mostSlots);
    console.log(`page ${part.page}: ${mib(memory())}`);
  }
  await new Promise((resolve) => setTimeout(resolve, 5000));
  console.log(`5 s later: ${mib(memory())}`);
  console.log(`scrolled to page ${lastPage} in ${(took / 1000).toFixed(1)} s, at most ${most} page readers mounted`);
} finally {
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
