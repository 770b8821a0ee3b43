// Synchronisation in the real host against the loopback account service: the
// interface built with the stand-in as its service, loaded into the host's
// origin, so the bridge, the native store and the book files are the real
// ones. The test plays the reader's other device through the service's own
// API: a book it holds only in the cloud downloads from its card, a card it
// adds shows in the open map, and its deletion of the open book closes it
// with its notice. Pictures it names by an address are not kept, and the page
// asks nothing of that address.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { readdir, readFile, rm, mkdtemp } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startLeakWatch } from '../fixtures/hostile-epub.mjs';
import { picturedBook, picturedCard, picturedTitle, picturesSettled, sendFromAnotherDevice } from '../fixtures/pictured-book.mjs';
import { startHost, until } from './harness.mjs';
import { startServiceSite } from './service-site.mjs';

const realPdf = '/usr/share/doc/texlive-doc/latex/base/usrguide.pdf';
const password = 'lantern by the quay';

let home;
let services;
let service;
let host;
let reader; // { userId, session }
let otherDevice; // bearer token of a second sign-in
let pictures; // a loopback server of pictures that the page must never reach
const book = { id: randomUUID(), rootId: randomUUID() };

async function signIn(email) {
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const session = await response.json();
  assert.equal(response.status, 200, session.error);
  return session;
}

/** What the other device sends: records, and a book's file. */
async function otherDeviceSends(records) {
  const response = await fetch(`${service.origin}/api/v1/sync`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${otherDevice}` },
    body: JSON.stringify({ records }),
  });
  assert.equal(response.status, 200);
}

const stamp = () => Date.now();
const record = (type, id, data, deleted = false) => ({
  type, id, bookId: book.id, data, deleted, updatedAt: stamp(), changeId: randomUUID(),
});
const card = (id, title, parentId, order) => ({
  id, bookId: book.id, parentId, order, title, createdAt: stamp(), updatedAt: stamp(),
});

const pageHas = (selector, text) =>
  host.execute('return [...document.querySelectorAll(arguments[0])].some((node) => node.textContent.includes(arguments[1]));', [selector, text]);

/** Clicks, through WebDriver, the first enabled button inside `within` whose label or text is `name`. */
const clickButton = (name, within) => host.clickButton(name, within, { enabled: true });
const clickSelector = (selector) => host.click(selector);

/** The loop's next run, now rather than in a minute: the window reports that it is back online. */
async function untilAfterSync(what, check) {
  return until(
    what,
    async () => {
      if (await check()) return true;
      await host.execute("window.dispatchEvent(new Event('online'));");
      return false;
    },
    60_000,
  );
}

before(async () => {
  home = await mkdtemp(path.join(os.tmpdir(), 'tervalon-sync-'));
  services = await startServiceSite();
  ({ service } = services);
  // The guard lets the picture server through, as it does the service's own
  // origin, on which a hostile service can name pictures: only what the sync
  // keeps stands between the page and them.
  pictures = await startLeakWatch();
  host = await startHost({ home, env: services.hostEnv(pictures.origin) });
  await host.waitForPage();

  const email = `sync-${Date.now().toString(36)}@example.com`;
  const { userId } = await service.control('POST', '/__test/users', { email, password });
  const session = await signIn(email);
  reader = { userId, session: JSON.stringify({ userId, token: session.token, refreshToken: session.refreshToken }) };
  otherDevice = (await signIn(email)).token;
});

after(async () => {
  await host?.stop();
  pictures?.close();
  await services?.close();
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
});

test('a book held only in the cloud shows as a cloud book and downloads from its card', async () => {
  const bytes = await readFile(realPdf);
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  await otherDeviceSends([
    record('book', book.id, {
      title: 'Cloud Guide', filename: 'usrguide.pdf', format: 'pdf', cover: '', sha256, size: bytes.length,
      createdAt: stamp(), updatedAt: stamp(),
    }),
    record('node', book.rootId, card(book.rootId, 'Cloud Guide', null, 0)),
  ]);
  const put = await fetch(`${service.origin}/api/v1/books/${book.id}/file`, {
    method: 'PUT',
    headers: { 'content-type': 'application/octet-stream', 'x-content-sha256': sha256, authorization: `Bearer ${otherDevice}` },
    body: bytes,
  });
  assert.equal(put.status, 200);

  await services.openSignedIn(host, reader);
  await untilAfterSync('the cloud book card', () => pageHas('.book-card', 'Cloud book'));
  await clickButton('More actions for Cloud Guide');
  await host.watchNotices();
  await clickButton('Download to this device', '.book-actions-popover');
  await host.noticeShows('Book downloaded. You can start reading.');
  await until('the card to offer reading', () => pageHas('.book-card', 'Continue reading'));

  const files = (await readdir(path.join(host.appData, 'books'))).filter((name) => name.startsWith(book.id));
  assert.equal(files.length, 1);
  assert.match(files[0], new RegExp(`^${book.id}-[0-9a-f-]{36}\\.bin$`));
  assert.ok(bytes.equals(await readFile(path.join(host.appData, 'books', files[0]))), 'the file is the one the other device sent');
});

test('a card added by another device appears in the open map', async () => {
  await clickSelector('.book-card .book-open');
  await until('the open book', () => host.execute("return document.querySelector('#root .app-reading') !== null;"), 60_000);
  await until('the main root card', () => pageHas('.react-flow__node', 'Cloud Guide'));

  const id = randomUUID();
  await otherDeviceSends([record('node', id, card(id, 'Added on the desk', book.rootId, 1))]);
  await untilAfterSync('the card from the other device', () => pageHas('.react-flow__node', 'Added on the desk'));
});

test('a book deleted elsewhere closes with its notice', async () => {
  await host.watchNotices();
  await otherDeviceSends([record('book', book.id, null, true)]);
  await untilAfterSync('the deletion notice', () => host.noticeSeen('This book was deleted from your account’s library.'));
  await until('the library again', () => host.execute("return document.querySelector('.app-library') !== null;"));
  assert.equal(await pageHas('.book-card', 'Cloud Guide'), false);
  const { records } = await service.control('GET', `/__test/library?userId=${reader.userId}`);
  assert.equal(records.find((r) => r.type === 'book' && r.id === book.id)?.deleted, true);
});

test('pictures another device names by an address are not kept, the page asks nothing of them, and the rest arrives', async () => {
  const sent = picturedBook(pictures.origin);
  await sendFromAnotherDevice(service.origin, otherDevice, sent);
  await untilAfterSync('the pictured book', () => pageHas('.book-card', picturedTitle));
  await clickButton(`More actions for ${picturedTitle}`);
  await clickButton('Download to this device', '.book-actions-popover');
  await until('the card to offer reading', () => pageHas('.book-card', 'Continue reading'));
  await clickSelector('.book-card .book-open');
  await until('the card of the other device', () => host.execute('return !!document.querySelector(`.react-flow__node[data-id="${arguments[0]}"]`);', [sent.cardId]), 60_000);
  await until('every picture of the page loaded or failed', () => host.execute(`return (${picturesSettled})();`));
  // A card without its picture shows its title.
  assert.equal(await pageHas('.react-flow__node', picturedCard), true);

  const stored = (await host.invoke('local_storage', { action: 'list', args: { table: 'books' } })).value.find((one) => one.id === sent.id);
  assert.equal(stored.title, picturedTitle);
  assert.equal(stored.cover ?? '', '');
  const cards = (await host.invoke('local_storage', { action: 'list', args: { table: 'nodes', bookId: sent.id } })).value;
  assert.deepEqual(cards.map(({ id, parentId, title, image }) => ({ id, parentId, title, image })).sort((a, b) => a.title.localeCompare(b.title)), sent.cards);
  assert.deepEqual(pictures.requests, []);
  assert.equal(pictures.connections(), 0);
});
