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
import { hostWebProcesses, residentNow, sampleResident } from '../fixtures/process-memory.mjs';
import { picturesSettled, sendFromAnotherDevice } from '../fixtures/pictured-book.mjs';
import { startHost, until } from './harness.mjs';
import { startServiceSite } from './service-site.mjs';

const realPdf = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const password = 'lantern by the quay';
export const hugeTitle = 'Atlas of Large Pictures';
const cardTitles = ['First large picture', 'Second large picture', 'Third large picture'];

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

/** The book's records as another device pushes them: a cover and three pictures that differ, each `side` pixels a side or so. */
function picturesBook(side) {
  const bytes = readFileSync(realPdf);
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const [id, rootId] = [randomUUID(), randomUUID()];
  const now = Date.now();
  const record = (type, recordId, data) => ({ type, id: recordId, bookId: id, data, deleted: false, updatedAt: now, changeId: randomUUID() });
  const card = (cardId, title, parentId, order, extra = {}) => ({ id: cardId, bookId: id, parentId, order, title, createdAt: now, updatedAt: now, ...extra });
  const sizes = [[side, side], [side - 1, side], [side, side - 1]];
  return {
    id,
    bytes,
    sha256,
    records: [
      record('book', id, { title: hugeTitle, filename: 'usrguide.pdf', format: 'pdf', cover: pictureUrl(hugePng(side, side)), sha256, size: bytes.length, createdAt: now, updatedAt: now }),
      record('node', rootId, card(rootId, hugeTitle, null, 0)),
      ...sizes.map(([width, height], order) => {
        const cardId = randomUUID();
        return record('node', cardId, card(cardId, cardTitles[order], rootId, order, { image: pictureUrl(hugePng(width, height)) }));
      }),
    ],
  };
}

/**
 * The run with pictures of `side` pixels a side (20,000 by default; a small
 * side gives pictures the page decodes, for comparison).
 * { before, peak, samples, libraryImages, withheldCards, cardImages }: the
 * web process's resident bytes before the pull and the most sampled after,
 * and what the page showed: images in the library's book card, placeholders
 * and images among the map's cards.
 */
export async function hugePicturesRun({ side = 20_000 } = {}) {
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
    await sendFromAnotherDevice(service.origin, otherDevice, picturesBook(side));
    await afterSync('the pulled book', () => pageHas('.book-card', hugeTitle));
    await until('the library to settle', () => host.execute(`return (${picturesSettled})();`));
    const libraryImages = await host.execute("return document.querySelectorAll('.book-card img').length;");

    await host.clickButton(`More actions for ${hugeTitle}`);
    await host.clickButton('Download to this device', '.book-actions-popover', { enabled: true });
    await until('the card to offer reading', () => pageHas('.book-card', 'Continue reading'), 120_000);
    await host.click('.book-card .book-open');
    await until('the map with its three pictured cards', () =>
      host.execute("return document.querySelectorAll('.react-flow__node .canvas-card-image').length === 3;"), 120_000);
    await until('every picture of the page loaded or failed', () => host.execute(`return (${picturesSettled})();`));
    // A few more samples after the map is drawn: decoding would follow the drawing.
    const drawn = sampler.count();
    await until('two more seconds of samples', () => sampler.count() >= drawn + 4, 30_000);
    const { peak, samples } = sampler.stop();
    const withheldCards = await host.execute("return document.querySelectorAll('.react-flow__node .canvas-card-image-withheld').length;");
    const cardImages = await host.execute("return document.querySelectorAll('.react-flow__node img').length;");
    return { before, peak, samples, libraryImages, withheldCards, cardImages };
  } finally {
    await host?.stop();
    await services.close();
    await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}
