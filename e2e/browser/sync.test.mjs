// Synchronisation of the browser build in Chromium against the loopback
// account service, with the interface built for the stand-in: a book another
// device sends, whose cover and card picture are addresses on a loopback
// picture server, arrives with its file and cards but without the pictures,
// and while the library and the map show it the page asks nothing of them.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startLeakWatch } from '../fixtures/hostile-epub.mjs';
import { picturedBook, picturedCard, picturedTitle, picturesSettled, sendFromAnotherDevice } from '../fixtures/pictured-book.mjs';
import { preparedBundle, serviceInterface } from '../prepared.mjs';
import { startAccountService } from '../standins/account-service.mjs';
import { newSignedInAccount, password, sessionKey } from './account-settings-sample.mjs';
import { launchChromium, runPageScript } from './chromium.mjs';
import { serveFolder } from './static-server.mjs';

let service;
let ui;
let site;
let browser;
let page;
let storeScript;
let pictures;

before(async () => {
  service = await startAccountService();
  ui = serviceInterface('service', service.origin);
  // The page's own content policy refuses the picture server as well; without
  // it, as for pictures a hostile service names on its own origin, only what
  // the sync keeps stands between the page and them.
  const index = path.join(ui.dir, 'index.html');
  const html = readFileSync(index, 'utf8');
  const unguarded = html.replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '');
  assert.notEqual(unguarded, html, 'the page carries a content policy');
  writeFileSync(index, unguarded);
  [site, storeScript, pictures] = await Promise.all([serveFolder(ui.dir), preparedBundle('store'), startLeakWatch()]);
  service.allowOrigin(site.origin);
  browser = await launchChromium({ viewport: { width: 1280, height: 800 }, locale: 'en-US' });
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
});

after(async () => {
  await browser?.close();
  pictures?.close();
  await site?.close();
  await service?.close();
  ui?.remove();
});

/** The loop's next run, now rather than in a minute: the window reports that it is back online. */
async function untilAfterSync(locator) {
  const deadline = Date.now() + 60_000;
  for (;;) {
    try {
      await locator.waitFor({ timeout: 2_000 });
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
    }
  }
}

/** A second sign-in to the same account: the token of the reader's other device. */
async function otherDeviceToken(email) {
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  assert.equal(response.status, 200);
  return (await response.json()).token;
}

test('pictures another device names by an address are not kept, the page asks nothing of them, and the rest arrives', async () => {
  const reader = await newSignedInAccount(service);
  await page.goto(`${site.origin}/`);
  await page.evaluate(([key, text]) => localStorage.setItem(key, text), [sessionKey, reader.session]);
  await page.reload();
  await page.locator('.app-library').waitFor();

  const sent = picturedBook(pictures.origin);
  await sendFromAnotherDevice(service.origin, await otherDeviceToken(reader.email), sent);
  await untilAfterSync(page.locator('.book-card', { hasText: picturedTitle }));
  await page.getByRole('button', { name: `More actions for ${picturedTitle}` }).click();
  await page.locator('.book-actions-popover').getByRole('button', { name: 'Download to this device' }).click();
  await page.locator('.book-card', { hasText: 'Continue reading' }).waitFor();
  await page.locator('.book-card .book-open').click();
  const card = page.locator(`.react-flow__node[data-id="${sent.cardId}"]`);
  await card.waitFor();
  await page.waitForFunction(picturesSettled);
  // A card without its picture shows its title.
  assert.match(await card.textContent(), new RegExp(picturedCard));

  await runPageScript(page, storeScript);
  const stored = await page.evaluate(
    async (bookId) => {
      const book = await window.tervalonStore.getBook(bookId);
      return { book: { ...book, bytes: book.bytes.byteLength }, cards: await window.tervalonStore.listNodes(bookId) };
    },
    sent.id,
  );
  assert.equal(stored.book.title, picturedTitle);
  assert.equal(stored.book.cover ?? '', '');
  assert.equal(stored.book.bytes, sent.bytes.length);
  assert.deepEqual(stored.cards.map(({ id, parentId, title, image }) => ({ id, parentId, title, image })).sort((a, b) => a.title.localeCompare(b.title)), sent.cards);
  assert.deepEqual(pictures.requests, []);
  assert.equal(pictures.connections(), 0);
});
