// The first sync of a library of 200 books and 20,000 cards against the
// loopback service stand-in, then a second sync with nothing changed: time
// and requests of each, in the real host on the native store (its bridge,
// its SQLite library and its book files), the sync client loaded into the
// host's own page.
//
// node bench/sync/hostSyncLibrary.mjs [books] [cards per book]
import { allowingOrigins, startHost, until } from '../../e2e/host/harness.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';
import { bundleSync } from './syncBundle.mjs';
import { signedInPlainPage } from './hostPage.mjs';
import { fillBooks, report, startSync } from './syncRuns.mjs';

const books = Number(process.argv[2] ?? 200);
const cardsPerBook = Number(process.argv[3] ?? 100);
const fileBytes = 16 * 1024;
const booksPerCall = 10;

const [script, service] = await Promise.all([bundleSync(), startAccountService()]);
// The shipped program reaches no loopback origin; its test build admits the stand-in's.
const host = await startHost({ env: allowingOrigins(service.origin) });
try {
  const { userId, token } = await signedInPlainPage(host, service);

  const started = performance.now();
  let records = 0;
  for (let from = 0; from < books; from += booksPerCall) {
    const to = Math.min(books, from + booksPerCall);
    records = await host.runWithScript(script, 'tervalonSync', fillBooks, { userId, from, to, cardsPerBook, fileBytes });
  }
  const filled = performance.now() - started;
  console.log(`library: ${books} books, ${books * cardsPerBook} cards, ${records} pending records (filled in ${(filled / 1000).toFixed(1)} s)`);

  for (const run of ['first sync', 'no-change sync']) {
    await service.control('DELETE', '/__test/requests');
    await host.runWithScript(script, 'tervalonSync', startSync, { origin: service.origin, token, userId });
    const result = await until(`the ${run}`, () => host.execute('const run = window.tervalonSyncRun; return run.done ? run : false;'), 30 * 60_000);
    const { requests } = await service.control('GET', '/__test/requests');
    report(run, result, requests, books);
  }
} finally {
  await host.stop();
  await service.close();
}
