// The first sync of a library of 200 books and 20,000 cards against the
// loopback service stand-in, then a second sync with nothing changed: time and
// requests of each, in Chromium (the browser store) on a page of its own origin.
//
// node bench/sync/syncLibrary.mjs [books] [cards per book]
import http from 'node:http';
import { launchChromium } from '../../e2e/browser/chromium.mjs';
import { startAccountService } from '../../e2e/standins/account-service.mjs';
import { bundleSync } from './syncBundle.mjs';

const books = Number(process.argv[2] ?? 200);
const cardsPerBook = Number(process.argv[3] ?? 100);
const fileBytes = 16 * 1024;

async function servePage(script) {
  const page = `<!doctype html><meta charset="utf-8"><title>sync bench</title><script>${script}</script>`;
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

async function signedInAccount(service) {
  const email = 'bench@example.com';
  const password = 'correct horse battery';
  const { userId } = await service.control('POST', '/__test/users', { email, password });
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  return { userId, token: (await response.json()).token };
}

function requestSummary(requests) {
  const families = {};
  for (const { method, path } of requests) {
    const family = `${method} ${path.replace(/\/books\/[^/]+\//, '/books/<id>/').replace(/\/chunks\/\d+/, '/chunks/<n>').replace(/\?.*$/, '')}`;
    families[family] = (families[family] ?? 0) + 1;
  }
  return families;
}

const [script, service] = await Promise.all([bundleSync(), startAccountService()]);
const page = await servePage(script);
service.allowOrigin(page.origin);
const { userId, token } = await signedInAccount(service);
const browser = await launchChromium();

try {
  const tab = await browser.context.newPage();
  await tab.goto(page.origin);
  const filled = await tab.evaluate(
    async ({ userId, books, cardsPerBook, fileBytes }) => {
      const sync = window.tervalonSync;
      await sync.bindLibrary(userId);
      const started = performance.now();
      for (let b = 0; b < books; b += 1) {
        const bytes = new Uint8Array(fileBytes);
        bytes.set(new TextEncoder().encode('%PDF-1.7\n'));
        bytes[fileBytes - 1] = b % 251;
        bytes[fileBytes - 2] = Math.floor(b / 251);
        const id = crypto.randomUUID();
        const now = Date.now();
        const book = {
          id, title: `Book ${b}`, filename: `book-${b}.pdf`, format: 'pdf', cover: '', sha256: await sync.sha256Hex(bytes.buffer),
          size: fileBytes, bytes: bytes.buffer, createdAt: now, updatedAt: now, position: String(1 + (b % 40)), progress: 0.1,
        };
        const root = { id: crypto.randomUUID(), bookId: id, parentId: null, order: 0, title: book.title, createdAt: now, updatedAt: now };
        const cards = [root];
        for (let c = 1; c < cardsPerBook; c += 1) {
          cards.push({
            id: crypto.randomUUID(), bookId: id, parentId: root.id, order: c, title: `Excerpt ${c}`,
            quote: 'A passage of the book, as a reader would select it on a page. '.repeat(3),
            locator: { kind: 'pdf', page: c, rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.02 }] },
            color: 'yellow', createdAt: now, updatedAt: now,
          });
        }
        await sync.commitNewBook(book, cards, userId);
      }
      return { ms: performance.now() - started, records: (await sync.listSyncRecords()).length };
    },
    { userId, books, cardsPerBook, fileBytes },
  );
  console.log(`library: ${books} books, ${books * cardsPerBook} cards, ${filled.records} pending records (filled in ${(filled.ms / 1000).toFixed(1)} s)`);

  for (const run of ['first sync', 'no-change sync']) {
    await service.control('DELETE', '/__test/requests');
    const result = await tab.evaluate(
      async ({ origin, token, userId }) => {
        const client = window.tervalonSync.createCloudSyncClient({ baseUrl: origin, token, userId });
        const started = performance.now();
        await client.sync();
        const ms = performance.now() - started;
        const pending = (await window.tervalonSync.listSyncRecords()).filter((record) => record.pending).length;
        return { ms, pending };
      },
      { origin: service.origin, token, userId },
    );
    const { requests } = await service.control('GET', '/__test/requests');
    console.log(`${run}: ${(result.ms / 1000).toFixed(2)} s, ${requests.length} requests (${(requests.length / books).toFixed(2)} per book), ${result.pending} records left pending`);
    for (const [family, count] of Object.entries(requestSummary(requests))) console.log(`  ${family}: ${count}`);
  }
} finally {
  await browser.close();
  await page.close();
  await service.close();
}
