// What the real host's web process holds while it shows pictures of few bytes
// and many pixels that another device sent: a book whose cover is a PNG of
// 20,000 × 20,000 pixels (some 50 KB) and three cards with such pictures,
// pulled from the loopback account service, shown in the library, downloaded,
// opened and drawn on the map. The web process's resident memory is sampled
// every 0.5 s from before the pull until the map has been drawn. Run by the
// end-to-end test and by the benchmark (bench/pictures).
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { hugePng, pictureUrl } from '../fixtures/huge-pictures.mjs';
import { hostWebProcesses, peakResident, residentNow, sampleResident } from '../fixtures/process-memory.mjs';
import { picturesSettled } from '../fixtures/pictured-book.mjs';
import { picturesAccount, picturesBook, picturesTitle, sendInBatches } from '../fixtures/pulled-pictures.mjs';
import { startHost, until } from './harness.mjs';
import { startServiceSite } from './service-site.mjs';

/** A cover and three card pictures of `side` pixels a side or so, each a picture of its own. */
export function squarePictures(side) {
  return {
    cover: pictureUrl(hugePng(side, side)),
    images: [[side, side], [side - 1, side], [side, side - 1]].map(([width, height]) => pictureUrl(hugePng(width, height))),
  };
}

/** Runs in the page: every picture has loaded or failed, and no card still waits for the copy its picture is shown from. */
export const shownSettled = `return (${picturesSettled})() && !document.querySelector('.canvas-card-image-pending');`;

/**
 * The run with `pictures`, a cover (or undefined) and the cards' pictures
 * (by default PNGs of 20,000 pixels a side; `squarePictures` of a small side
 * gives pictures the page decodes, for comparison).
 * { before, peak, highWater, samples, libraryImages, withheldCards, cardImages }:
 * the web process's resident bytes before the pull, the most sampled after
 * and its high-water mark at the end, and what the page showed: images in the
 * library's book card, placeholders and images among the map's cards.
 */
export async function hugePicturesRun(pictures = squarePictures(20_000)) {
  const home = await mkdtemp(path.join(os.tmpdir(), 'tervalon-pictures-'));
  const services = await startServiceSite();
  let host;
  try {
    const { service } = services;
    host = await startHost({ home, env: services.hostEnv() });
    await host.waitForPage();
    const { reader, otherDevice } = await picturesAccount(service);

    await services.openSignedIn(host, reader);
    await until('the library', () => host.execute("return document.querySelector('.app-library') !== null;"), 60_000);
    const pageHas = (selector, text) =>
      host.execute('return [...document.querySelectorAll(arguments[0])].some((node) => node.textContent.includes(arguments[1]));', [selector, text]);
    // The loop's next run, now rather than in a minute: the window reports that it is back online.
    const afterSync = (what, check) =>
      until(what, async () => (await check()) || (await host.execute("window.dispatchEvent(new Event('online')); return false;")), 120_000);

    const before = residentNow(hostWebProcesses());
    const sampler = sampleResident(hostWebProcesses, 500);
    await sendInBatches(service.origin, otherDevice, picturesBook(pictures));
    await afterSync('the pulled book', () => pageHas('.book-card', picturesTitle));
    await until('the library to settle', () => host.execute(shownSettled));
    const libraryImages = await host.execute("return document.querySelectorAll('.book-card img').length;");

    await host.clickButton(`More actions for ${picturesTitle}`);
    await host.clickButton('Download to this device', '.book-actions-popover', { enabled: true });
    await until('the card to offer reading', () => pageHas('.book-card', 'Continue reading'), 120_000);
    await host.click('.book-card .book-open');
    await until('the map with its pictured cards', () =>
      host.execute(
        "return document.querySelectorAll('.react-flow__node').length === arguments[0] + 1 && document.querySelectorAll('.react-flow__node .canvas-card-image').length === arguments[0];",
        [pictures.images.length],
      ), 120_000);
    await until('every picture of the page loaded or failed', () => host.execute(shownSettled), 120_000);
    // A few more samples after the map is drawn: decoding would follow the drawing.
    const drawn = sampler.count();
    await until('two more seconds of samples', () => sampler.count() >= drawn + 4, 30_000);
    const { peak, samples } = sampler.stop();
    const highWater = peakResident(hostWebProcesses());
    const withheldCards = await host.execute("return document.querySelectorAll('.react-flow__node .canvas-card-image-withheld').length;");
    const cardImages = await host.execute("return document.querySelectorAll('.react-flow__node img').length;");
    return { before, peak, highWater, samples, libraryImages, withheldCards, cardImages };
  } finally {
    await host?.stop();
    await services.close();
    await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}
