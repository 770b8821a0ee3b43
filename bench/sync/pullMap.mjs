// A pull of one map of 20,000 cards that another device made into an empty
// library, against the loopback service stand-in, in Chromium (the browser
// store) on a page of its own origin: the time it takes and the longest
// stretch the page could not answer meanwhile (the longest freeze).
//
// node bench/sync/pullMap.mjs [cards]
import { launchChromium } from '../../e2e/browser/chromium.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';
import { bundleSync } from './syncBundle.mjs';
import { servePage } from './syncPage.mjs';
import { reportPull, sendBookElsewhere, signedInAccount, startPullWatched } from './syncRuns.mjs';

const cards = Number(process.argv[2] ?? 20_000);

const [script, service] = await Promise.all([bundleSync(), startAccountService()]);
const page = await servePage(script);
service.allowOrigin(page.origin);
const { userId, token } = await signedInAccount(service);
const bookId = await sendBookElsewhere(service, token, cards);
const browser = await launchChromium();

try {
  const tab = await browser.context.newPage();
  await tab.goto(page.origin);
  await tab.evaluate((id) => window.tervalonSync.bindLibrary(id), userId);
  await tab.evaluate(startPullWatched, { origin: service.origin, token, userId, bookId });
  // A sync of thousands of cards takes minutes on a busy machine, never this long.
  await tab.waitForFunction(() => window.tervalonSyncRun.done, null, { timeout: 20 * 60_000, polling: 100 });
  reportPull(await tab.evaluate(() => window.tervalonSyncRun), cards);
} finally {
  await browser.close();
  await page.close();
  await service.close();
}
