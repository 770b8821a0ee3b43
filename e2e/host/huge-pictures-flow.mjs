// What the real host's web process holds while it shows pictures of few bytes
// and many pixels that another device sent: a book whose cover is a PNG of
// 20,000 × 20,000 pixels (some 50 KB) and three cards with such pictures,
// pulled from the loopback account service, shown in the library, downloaded,
// opened and drawn on the map. The web process's resident memory is sampled
// every 0.5 s from before the pull until the map has been drawn. Run by the
// end-to-end test and by the benchmark (bench/pictures).
import { createHash, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { hugePng, pictureUrl } from '../fixtures/huge-pictures.mjs';
import { hostWebProcesses, peakResident, residentNow, sampleResident } from '../fixtures/process-memory.mjs';
import { picturesSettled, sendFromAnotherDevice } from '../fixtures/pictured-book.mjs';
import { startHost, until } from './harness.mjs';
import { startServiceSite } from './service-site.mjs';

const realPdf = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const password = 'lantern by the quay';
export const hugeTitle = 'Atlas of Large Pictures';
const cardTitles = ['First large picture', 'Second large picture', 'Third large picture', 'Fourth large picture', 'Fifth large picture'];

/** A cover and three card pictures of `side` pixels a side or so, each a picture of its own. */
export function squarePictures(side) {
  return {
    cover: pictureUrl(hugePng(side, side)),
    images: [[side, side], [side - 1, side], [side, side - 1]].map(([width, height]) => pictureUrl(hugePng(width, height))),
  };
}

/** Runs in the page: every picture has loaded or failed, and no card still waits for the copy its picture is shown from. */
const shownSettled = `return (${picturesSettled})() && !document.querySelector('.canvas-card-image-pending');`;

async function signIn(service, email) {
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const session = await response.json();
  if (response.status !== 200) throw new Error(`sign-in failed: ${session.error}`);
  return session;
}

/** The book's records as another device pushes them: its cover (or none) and a card for each picture. */
function picturesBook({ cover, images }) {
  const bytes = readFileSync(realPdf);
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const [id, rootId] = [randomUUID(), randomUUID()];
  const now = Date.now();
  const record = (type, recordId, data) => ({ type, id: recordId, bookId: id, data, deleted: false, updatedAt: now, changeId: randomUUID() });
  const card = (cardId, title, parentId, order, extra = {}) => ({ id: cardId, bookId: id, parentId, order, title, createdAt: now, updatedAt: now, ...extra });
  return {
    id,
    bytes,
    sha256,
    records: [
      record('book', id, { title: hugeTitle, filename: 'usrguide.pdf', format: 'pdf', cover, sha256, size: bytes.length, createdAt: now, updatedAt: now }),
      record('node', rootId, card(rootId, hugeTitle, null, 0)),
      ...images.map((image, order) => {
        const cardId = randomUUID();
        return record('node', cardId, card(cardId, cardTitles[order], rootId, order, { image }));
      }),
    ],
  };
}

/** As `sendFromAnotherDevice`, the records in as many requests as the service's bound of 1,500,000 characters a batch needs. */
async function sendInBatches(origin, token, book) {
  const batches = [[]];
  let size = 0;
  for (const record of book.records) {
    const length = JSON.stringify(record).length;
    if (size + length > 1_500_000 && batches.at(-1).length > 0) {
      batches.push([]);
      size = 0;
    }
    batches.at(-1).push(record);
    size += length;
  }
  for (const records of batches) await sendFromAnotherDevice(origin, token, { ...book, records });
}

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
    const email = `pictures-${Date.now().toString(36)}@example.com`;
    const { userId } = await service.control('POST', '/__test/users', { email, password });
    const session = await signIn(service, email);
    const reader = { userId, session: JSON.stringify({ userId, token: session.token, refreshToken: session.refreshToken }) };
    const otherDevice = (await signIn(service, email)).token;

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
    await afterSync('the pulled book', () => pageHas('.book-card', hugeTitle));
    await until('the library to settle', () => host.execute(shownSettled));
    const libraryImages = await host.execute("return document.querySelectorAll('.book-card img').length;");

    await host.clickButton(`More actions for ${hugeTitle}`);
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
