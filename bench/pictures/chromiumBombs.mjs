// Picture bombs at every door a picture comes in by, in Chromium's browser
// build: a book package whose cover and first card picture are the bomb, an
// EPUB whose cover image is the bomb, and a pulled book whose cover and card
// picture are the bomb (its file downloaded and its map drawn). For each run:
// what the map and the library show, the longest the page's thread went
// without running a 20 ms timer from before the pick or the pull until all is
// shown, and the page process's growth (its high-water mark against its
// resident size before). Each run has a Chromium of its own.
//
//   node bench/pictures/chromiumBombs.mjs [svg|raster|all] [part of a case's name]
import { fileURLToPath } from 'node:url';
import { sessionKey } from '../../e2e/browser/account-settings-sample.mjs';
import { launchWithPage, openEmptyLibrary, pickFile, returnHome } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import {
  animatedPng, dnlJpeg, hugePng, longDataPng, losslessWebp, lyingJpeg, lyingWebp, progressiveJpeg, twoFrameJpeg,
} from '../../e2e/fixtures/huge-pictures.mjs';
import { coveredEpub, styledDrawing, svgBombs } from '../../e2e/fixtures/picture-bombs.mjs';
import { dataUrl, packageCards, picturesPackage } from '../../e2e/fixtures/pictures-package.mjs';
import { chromiumRenderers, peakResident, residentNow } from '../../e2e/fixtures/process-memory.mjs';
import { picturesAccount, picturesBook, picturesTitle, sendInBatches } from '../../e2e/fixtures/pulled-pictures.mjs';
import { serviceInterface } from '../../e2e/prepared.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';

// BOMBS_DIST: another build of the interface (an earlier one, for the figures before a change).
const dist = process.env.BOMBS_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));

const svgCases = Object.entries({ 'a styled drawing, for comparison': styledDrawing(), ...svgBombs }).map(([what, text]) => ({ what: `SVG: ${what}`, type: 'image/svg+xml', bytes: Buffer.from(text) }));
const rasterCases = [
  ['a PNG of 8,192² (the bound of pixels), for comparison', 'image/png', hugePng(8192, 8192)],
  ['a progressive JPEG of 8,192² in 3 components', 'image/jpeg', progressiveJpeg(8192, 1, 3)],
  ['a progressive JPEG of 2,048² in 3,000 scans', 'image/jpeg', progressiveJpeg(2048, 1000, 3)],
  ['a JPEG whose height is in a DNL marker (8,192²)', 'image/jpeg', dnlJpeg()],
  ['a JPEG of 16² with a second frame of 16,000²', 'image/jpeg', twoFrameJpeg()],
  ['the lying JPEG (16,000² behind a 16² decoy)', 'image/jpeg', lyingJpeg()],
  ['a lossless WebP of 16,384² (28 bytes)', 'image/webp', losslessWebp(16_384, 16_384)],
  ['a WebP declaring 16² around 16,000²', 'image/webp', lyingWebp()],
  ['an animated PNG of 8,192² in 30 frames', 'image/png', animatedPng()],
  ['a PNG of 16² with the data of 16,000²', 'image/png', longDataPng()],
].map(([what, type, bytes]) => ({ what, type, bytes }));

/** Runs in the page from before the pick: the longest gap between the runs of a 20 ms timer. */
const startTicker = () => {
  window.__longestGap = 0;
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.__longestGap = Math.max(window.__longestGap, now - last);
    last = now;
  }, 20);
};

const settled = () =>
  [...document.images].every((image) => image.complete) && document.querySelectorAll('.canvas-card-image-pending').length === 0;

const shown = () => ({
  cardImages: document.querySelectorAll('.react-flow__node img.canvas-card-image').length,
  cardPlaceholders: document.querySelectorAll('.react-flow__node .canvas-card-image-withheld').length,
  coverImages: document.querySelectorAll('.book-card .book-cover-image img').length,
  plainCovers: document.querySelectorAll('.book-card .book-cover-title').length,
});

/** Waits for `check` in the page; a page that does not answer within `ms` in all is named, not waited on further. */
// BOMBS_PATIENCE: how long a wait may take, in milliseconds (two minutes by default).
const patience = Number(process.env.BOMBS_PATIENCE ?? 120_000);

async function until(page, what, check, ms = patience, arg = undefined) {
  const end = Date.now() + ms;
  for (;;) {
    const left = end - Date.now();
    const answer = await Promise.race([page.evaluate(check, arg), new Promise((resolve) => setTimeout(() => resolve('silent'), Math.max(left, 0)))]);
    if (answer === 'silent') throw new Error(`the page did not answer while waiting for ${what} (${ms} ms)`);
    if (answer) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

const pageResident = () => Math.max(...chromiumRenderers().map((pid) => residentNow([pid])));
const mebibytes = (bytes) => (bytes / 2 ** 20).toFixed(0);

/** One run in a Chromium of its own: `run(page)` resolves with what was shown; the figures are added. */
async function measured(run) {
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US', acceptDownloads: true });
  try {
    const before = await run.prepare(page);
    await page.evaluate(startTicker);
    const startResident = pageResident();
    let outcome;
    try {
      outcome = await run.go(page, before);
    } catch (error) {
      outcome = { failed: error.message };
    }
    const gap = await Promise.race([page.evaluate(() => window.__longestGap), new Promise((resolve) => setTimeout(() => resolve(null), 5_000))]);
    return { ...outcome, gap: gap === null ? 'no answer' : `${gap.toFixed(0)} ms`, growth: `${mebibytes(peakResident(chromiumRenderers()) - startResident)} MiB` };
  } finally {
    await browser.close();
  }
}

async function packageRun(site, bomb) {
  const url = dataUrl(bomb.type, bomb.bytes);
  return measured({
    prepare: (page) => openEmptyLibrary(page, site.origin),
    async go(page) {
      await pickFile(page, 'Pictures.tervalon', picturesPackage({ cover: url, pictures: [url] }));
      await until(page, 'the map', (cards) => document.querySelectorAll('.react-flow__node').length >= cards, patience, packageCards + 1);
      await until(page, 'the map to settle', settled);
      const map = await page.evaluate(shown);
      await returnHome(page);
      await until(page, 'the cover', settled);
      const library = await page.evaluate(shown);
      return { card: map.cardPlaceholders ? 'placeholder' : map.cardImages ? 'image' : 'neither', cover: library.plainCovers ? 'plain cover' : 'image' };
    },
  });
}

async function epubRun(site, bomb) {
  return measured({
    prepare: (page) => openEmptyLibrary(page, site.origin),
    async go(page) {
      await pickFile(page, 'Covered.epub', coveredEpub(bomb.bytes, bomb.type));
      await until(page, 'the book', () => document.querySelector('.app-reading') !== null);
      await returnHome(page);
      await until(page, 'the cover', settled);
      const library = await page.evaluate(shown);
      return { cover: library.plainCovers ? 'plain cover' : 'image' };
    },
  });
}

async function pulledRun(service, site, bomb) {
  const url = dataUrl(bomb.type, bomb.bytes);
  let otherDevice;
  return measured({
    async prepare(page) {
      const account = await picturesAccount(service);
      otherDevice = account.otherDevice;
      await page.goto(`${site.origin}/`);
      await page.evaluate(([key, text]) => localStorage.setItem(key, text), [sessionKey, account.reader.session]);
      await page.reload();
      await page.locator('.app-library').waitFor({ timeout: 60_000 });
    },
    async go(page) {
      await sendInBatches(service.origin, otherDevice, picturesBook({ cover: url, images: [url] }));
      // The loop's next run, now rather than in a minute: the window reports that it is back online.
      await until(page, 'the pulled book', (title) => {
        if ([...document.querySelectorAll('.book-card')].some((card) => card.textContent.includes(title))) return true;
        window.dispatchEvent(new Event('online'));
        return false;
      }, patience, picturesTitle);
      await until(page, 'the cover', settled);
      const library = await page.evaluate(shown);
      await page.getByRole('button', { name: `More actions for ${picturesTitle}` }).click();
      await page.locator('.book-actions-popover').getByRole('button', { name: 'Download to this device' }).click();
      await page.locator('.book-card', { hasText: 'Continue reading' }).waitFor({ timeout: 120_000 });
      await page.locator('.book-card .book-open').click();
      await until(page, 'the map', () => document.querySelectorAll('.react-flow__node').length >= 2);
      await until(page, 'the map to settle', settled);
      const map = await page.evaluate(shown);
      return { card: map.cardPlaceholders ? 'placeholder' : map.cardImages ? 'image' : 'neither', cover: library.plainCovers ? 'plain cover' : 'image' };
    },
  });
}

const only = process.argv[2];
const named = process.argv[3];
// BOMBS_DOORS: the doors to run, of package, epub and pulled (all by default).
const doorsRun = ['package', 'epub', 'pulled'].map((door, index) => ((process.env.BOMBS_DOORS ?? 'package,epub,pulled').includes(door) ? index : -1));
const cases = [...(only !== 'raster' ? svgCases : []), ...(only !== 'svg' ? rasterCases : [])].filter((bomb) => !named || bomb.what.includes(named));
const site = await serveFolder(dist);
const service = await startAccountService();
const ui = serviceInterface('service', service.origin);
const serviceSite = await serveFolder(ui.dir);
service.allowOrigin(serviceSite.origin);
try {
  console.log('| picture | package: card, cover | gap, growth | EPUB cover | gap, growth | pulled: card, cover | gap, growth |');
  console.log('|---|---|---|---|---|---|---|');
  for (const bomb of cases) {
    const runs = [() => packageRun(site, bomb), () => epubRun(site, bomb), () => pulledRun(service, serviceSite, bomb)];
    const doors = [];
    for (const [index, run] of runs.entries()) {
      const outcome = doorsRun.includes(index) ? await run() : null;
      doors.push(outcome ? [outcome.failed ?? [outcome.card, outcome.cover].filter(Boolean).join(', '), `${outcome.gap}, ${outcome.growth}`] : ['—', '—']);
    }
    console.log(`| ${bomb.what} (${bomb.bytes.length.toLocaleString('en')} bytes) | ${doors.flat().join(' | ')} |`);
  }
} finally {
  await serviceSite.close();
  await site.close();
  await service.close();
  ui.remove();
}
