// What Chromium's page process holds while the browser build shows pictures
// of few bytes and many pixels, from a book package and from a pulled book.
//
// The package's cases: the package is picked in the file input, the book
// opens with its map, every picture on the map is drawn (or its placeholder
// shown), and the library shows the book's card with its cover.
//
// The pulled cases: the page, built for the loopback account service and
// signed in to an account, pulls a book another device of the reader's sent,
// whose cover is the case's, and the library shows its card with that cover.
//
// Each case runs in a Chromium of its own, from the empty library. The
// figures are the page process's resident memory before the pick or the pull
// and its high-water mark (VmHWM) at the end, which no sample can miss.
//
//   node bench/pictures/chromiumPictures.mjs
import { hugePng, lyingJpeg } from '../../e2e/fixtures/huge-pictures.mjs';
import { chromiumRenderers, peakResident, residentNow } from '../../e2e/fixtures/process-memory.mjs';
import { picturesAccount, picturesBook, picturesTitle, sendInBatches } from '../../e2e/fixtures/pulled-pictures.mjs';
import { sessionKey } from '../../e2e/browser/account-settings-sample.mjs';
import { launchWithPage, noticeShows, openEmptyLibrary, pickFile, returnHome } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { serviceInterface } from '../../e2e/prepared.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';
import { dataUrl, packageCards, photoUrl, picturesPackage } from '../../e2e/fixtures/pictures-package.mjs';
import { fileURLToPath } from 'node:url';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const lying = dataUrl('image/jpeg', lyingJpeg());

const packageCases = [
  { what: 'a map of five cards without pictures (baseline)', cover: photoUrl, pictures: [] },
  { what: 'the lying JPEG (16,000² behind a 16 × 16 decoy) as the cover and three card pictures', cover: lying, pictures: [lying, lying, lying] },
  {
    what: 'five PNGs of 8,192 × 8,192 pixels on one map',
    cover: photoUrl,
    pictures: [[8192, 8192], [8192, 8191], [8191, 8192], [8190, 8192], [8192, 8190]].map(([w, h]) => dataUrl('image/png', hugePng(w, h))),
  },
];

const pulledCases = [
  { what: 'a pulled book without a cover (baseline)', cover: undefined, images: [] },
  { what: 'a pulled book whose cover is the lying JPEG', cover: lying, images: [] },
];

/** Runs in the page: every picture shown has loaded or failed, and no card waits for its picture's copy. */
const settled = () =>
  [...document.images].every((image) => image.complete) && document.querySelectorAll('.canvas-card-image-pending').length === 0;

/** Runs in the page: how the library's book cards show their covers. */
const coversShown = () => ({
  images: document.querySelectorAll('.book-card .book-cover-image img').length,
  plain: document.querySelectorAll('.book-card .book-cover-title').length,
});

async function until(page, what, check, ms = 120_000, arg = undefined) {
  const end = Date.now() + ms;
  while (!(await page.evaluate(check, arg))) {
    if (Date.now() > end) throw new Error(`${what} did not happen within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** The page process is the largest of Chromium's renderers. */
const pageResident = () => Math.max(...chromiumRenderers().map((pid) => residentNow([pid])));

/** Decoding follows the drawing: the high-water mark a little later. */
async function lastPeak() {
  await new Promise((resolve) => setTimeout(resolve, 2000));
  return peakResident(chromiumRenderers());
}

const mebibytes = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
const report = (what, before, peak, shown) =>
  console.log(`${what}: before ${mebibytes(before)}, peak ${mebibytes(peak)}, growth ${mebibytes(peak - before)} (${shown})`);

async function inChromium(run) {
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  try {
    await run(page);
  } finally {
    await browser.close();
  }
}

async function packageRuns() {
  const site = await serveFolder(dist);
  try {
    for (const shape of packageCases) {
      await inChromium(async (page) => {
        await openEmptyLibrary(page, site.origin);
        const before = pageResident();
        await pickFile(page, 'Pictures.tervalon', picturesPackage(shape));
        await noticeShows(page, 'The book and reading work have been restored.', 120_000);
        await until(page, 'the map with its cards', (cards) => document.querySelectorAll('.react-flow__node').length >= cards, 120_000, packageCards + 1);
        await until(page, 'the pictures of the map', settled);
        const onMap = await page.evaluate(() => ({
          images: document.querySelectorAll('.react-flow__node img').length,
          placeholders: document.querySelectorAll('.react-flow__node .canvas-card-image-withheld').length,
        }));
        await returnHome(page);
        await until(page, 'the cover', settled);
        const covers = await page.evaluate(coversShown);
        report(shape.what, before, await lastPeak(),
          `map: ${onMap.images} images, ${onMap.placeholders} placeholders; library: ${covers.images} cover image, ${covers.plain} plain cover`);
      });
    }
  } finally {
    await site.close();
  }
}

async function pulledRuns() {
  const service = await startAccountService();
  const ui = serviceInterface('service', service.origin);
  let site;
  try {
    site = await serveFolder(ui.dir);
    service.allowOrigin(site.origin);
    for (const pictures of pulledCases) {
      await inChromium(async (page) => {
        const { reader, otherDevice } = await picturesAccount(service);
        await page.goto(`${site.origin}/`);
        await page.evaluate(([key, text]) => localStorage.setItem(key, text), [sessionKey, reader.session]);
        await page.reload();
        await page.locator('.app-library').waitFor({ timeout: 60_000 });
        const before = pageResident();
        await sendInBatches(service.origin, otherDevice, picturesBook(pictures));
        // The loop's next run, now rather than in a minute: the window reports that it is back online.
        await until(page, 'the pulled book', (title) => {
          if ([...document.querySelectorAll('.book-card')].some((card) => card.textContent.includes(title))) return true;
          window.dispatchEvent(new Event('online'));
          return false;
        }, 120_000, picturesTitle);
        await until(page, 'the cover', settled);
        const covers = await page.evaluate(coversShown);
        report(pictures.what, before, await lastPeak(), `library: ${covers.images} cover image, ${covers.plain} plain cover`);
      });
    }
  } finally {
    await site?.close();
    await service.close();
    ui.remove();
  }
}

const only = process.argv[2];
if (only !== 'pulled') await packageRuns();
if (only !== 'package') await pulledRuns();
