// The first sync of a library of 200 books and 20,000 cards against the
// loopback service stand-in, then a second sync with nothing changed: time and
// requests of each, in Chromium (the browser store) on a page of its own origin.
//
// node bench/sync/syncLibrary.mjs [books] [cards per book]
import { launchChromium } from '../../e2e/browser/chromium.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';
import { bundleSync } from './syncBundle.mjs';
import { servePage } from './syncPage.mjs';
import { countIndexedDbRequests, fillBooks, report, signedInAccount, startSync } from './syncRuns.mjs';

const books = Number(process.argv[2] ?? 200);
const cardsPerBook = Number(process.argv[3] ?? 100);
const fileBytes = 16 * 1024;

const [script, service] = await Promise.all([bundleSync(), startAccountService()]);
const page = await servePage(script);
service.allowOrigin(page.origin);
const { userId, token } = await signedInAccount(service);
const browser = await launchChromium();

try {
  const tab = await browser.context.newPage();
  await tab.goto(page.origin);
  await tab.evaluate((id) => window.tervalonSync.bindLibrary(id), userId);
  const started = performance.now();
  const records = await tab.evaluate(fillBooks, { userId, from: 0, to: books, cardsPerBook, fileBytes });
  const filled = performance.now() - started;
  console.log(`library: ${books} books, ${books * cardsPerBook} cards, ${records} pending records (filled in ${(filled / 1000).toFixed(1)} s)`);

  for (const run of ['first sync', 'no-change sync']) {
    await service.control('DELETE', '/__test/requests');
    await tab.evaluate(countIndexedDbRequests);
    await tab.evaluate(startSync, { origin: service.origin, token, userId });
    // A sync of thousands of cards takes minutes on a busy machine, never this long.
    await tab.waitForFunction(() => window.tervalonSyncRun.done, null, { timeout: 20 * 60_000, polling: 100 });
    const result = await tab.evaluate(() => window.tervalonSyncRun);
    // The run's own count: the benchmark's count of pending records comes after it.
    const storeRequests = result.storeRequests;
    const { requests } = await service.control('GET', '/__test/requests');
    report(run, result, requests, books, storeRequests);
  }
} finally {
  await browser.close();
  await page.close();
  await service.close();
}
