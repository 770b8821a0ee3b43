// Adding books in the browser build in Chromium, with real documents picked in
// the hidden file input: PDFs and EPUBs become books with covers and open with
// their main root, a second copy is asked about, an encrypted PDF asks for its
// password and is kept decrypted, files that are no books are refused, and an
// import that a sign-out overtakes stores nothing.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { isEncrypted } from '../fixtures/documents.mjs';
import { preparedBundle, preparedDocuments } from '../prepared.mjs';
import { launchWithPage, noticeShows, openEmptyLibrary, pickFile, returnHome as returnLibrary } from './library-page.mjs';
import { serveFolder } from './static-server.mjs';
import { runPageScript } from './chromium.mjs';

const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const added = 'Added to your bookshelf. Start reading.';
const cannotOpen =
  'Import failed: This book cannot be opened. It may be damaged, password protected or rights protected. Use a book you can read normally.';

let documents;
let site;
let storeScript;
let importScript;
let browser;
let page;
const work = mkdtempSync(join(tmpdir(), 'tervalon-import-'));

const pick = (name, file = name) => pickFile(page, name, documents.bytes(file));

const notice = (text) => noticeShows(page, text, 60_000);

const returnHome = () => returnLibrary(page);

const cardTitles = () => page.locator('.book-card .book-info strong').allTextContents();

async function withStore() {
  if (!(await page.evaluate(() => 'tervalonStore' in window))) await runPageScript(page, storeScript);
}

/**
 * The stored books as the store client lists them, newest first, with their
 * content. The bytes cross as base64: a list of numbers for a book of
 * megabytes costs both processes seconds of JSON.
 */
async function storedBooks() {
  await withStore();
  const books = await page.evaluate(async () => {
    const base64 = (buffer) => {
      const bytes = new Uint8Array(buffer);
      let text = '';
      for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
      return btoa(text);
    };
    // The list carries no document: each book is read whole.
    const listed = await window.tervalonStore.listBooks();
    const books = await Promise.all(listed.map((book) => window.tervalonStore.getBook(book.id)));
    return books.map((book) => ({ ...book, bytes: base64(book.bytes) }));
  });
  return books.map((book) => ({ ...book, bytes: Buffer.from(book.bytes, 'base64') }));
}

async function storedBookCount() {
  await withStore();
  return page.evaluate(async () => (await window.tervalonStore.listBooks()).length);
}

before(async () => {
  documents = preparedDocuments();
  [site, storeScript, importScript] = await Promise.all([
    serveFolder(dist),
    preparedBundle('store'),
    preparedBundle('import'),
  ]);
  ({ browser, page } = await launchWithPage({ viewport: { width: 1280, height: 800 }, locale: 'en-US' }));
  await openEmptyLibrary(page, site.origin);
});

after(async () => {
  await browser?.close();
  await site?.close();
  rmSync(work, { recursive: true, force: true });
});

test('a PDF and an EPUB become books with covers and status, each opening with its main root', async () => {
  const cases = [
    { file: 'usrguide.pdf', title: 'usrguide', cover: true },
    { file: 'debian-reference.epub', title: 'debian-reference', cover: true, size: [240, 180] },
    { file: 'debian-reference-zh.epub', title: 'debian-reference-zh', cover: false },
  ];
  for (const { file, title } of cases) {
    await pick(file);
    await notice(added);
    await page.locator('#root .app-reading').waitFor();
    assert.equal(await page.locator('.canvas-card.is-root.is-selected .canvas-card-body').textContent(), title);
    await returnHome();
  }
  assert.deepEqual(await cardTitles(), ['debian-reference-zh', 'debian-reference', 'usrguide']);
  for (const { file, title, cover, size } of cases) {
    const card = page.locator('.book-card', { has: page.locator('.book-info strong', { hasText: new RegExp(`^${title}$`) }) });
    const megabytes = (documents.bytes(file).length / 1024 / 1024).toFixed(1);
    const status = await card.locator('.book-info small').textContent();
    // The EPUB reader reports the place it opened at, so an EPUB opened after
    // its import may have a position by the time the library shows again; the
    // PDF reader saves one only on a page turn.
    if (file.endsWith('.epub')) assert.match(status, new RegExp(`^(Not started|Reading position saved|\\d+% read) · ${megabytes}MB$`));
    else assert.equal(status, `Not started · ${megabytes}MB`);
    const image = card.locator('.book-cover-image img');
    if (!cover) {
      assert.equal(await image.count(), 0, `${file} has no cover image`);
      continue;
    }
    const drawn = await image.evaluate((img) => ({ src: img.src.slice(0, 23), width: img.naturalWidth, height: img.naturalHeight }));
    assert.equal(drawn.src, 'data:image/jpeg;base64,');
    // A page is fitted into 240 x 320; a cover picture is only ever shrunk into it.
    if (size) assert.deepEqual([drawn.width, drawn.height], size);
    else assert.ok(drawn.width === 240 || drawn.height === 320, `${file}: ${drawn.width} x ${drawn.height}`);
  }
});

test('a document already on the shelf is asked about: cancel opens the one there, confirm keeps a copy', async () => {
  const before = await cardTitles();
  await pick('Second copy.pdf', 'usrguide.pdf');
  const question = page.getByRole('dialog');
  await question.waitFor();
  assert.equal(
    await question.locator('p').textContent(),
    '“usrguide” is already on your bookshelf. Cancel to open the existing book, or confirm to keep a separate copy.',
  );
  await question.getByRole('button', { name: 'Cancel' }).click();
  await page.locator('#root .app-reading').waitFor();
  assert.equal(await page.locator('.canvas-card.is-root .canvas-card-body').textContent(), 'usrguide');
  await returnHome();
  assert.deepEqual(await cardTitles(), before);

  await pick('Second copy.pdf', 'usrguide.pdf');
  await page.getByRole('dialog').getByRole('button', { name: 'Confirm' }).click();
  await notice(added);
  await returnHome();
  assert.deepEqual(await cardTitles(), ['Second copy', ...before]);
  const books = await storedBooks();
  assert.equal(books[0].sha256, books.find((book) => book.title === 'usrguide').sha256);
});

test('the EPUB on show, picked again and cancelled at the question, stays drawn without a page error or a notice left over it', async () => {
  const errors = [];
  const caught = (error) => errors.push(String(error.stack ?? error));
  const card = page.locator('.book-card', { has: page.locator('.book-info strong', { hasText: /^debian-reference$/ }) });
  await card.locator('.book-open').click();
  const drawn = page.frameLocator('.epub-stage iframe').first().locator('body');
  await drawn.waitFor();
  page.on('pageerror', caught);
  try {
    await pick('debian-reference.epub');
    const question = page.getByRole('dialog');
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    // Nothing is prepared any more: the notice goes at once, well before its 4.2 s.
    await page.locator('.toast', { hasText: 'Preparing your book…' }).waitFor({ state: 'detached', timeout: 3_000 });
    // Any late work of the engines' books has run by the time the book is drawn again.
    await drawn.waitFor();
    assert.equal(await page.locator('.canvas-card.is-root .canvas-card-body').textContent(), 'debian-reference');
    assert.deepEqual(errors, []);
  } finally {
    page.off('pageerror', caught);
  }
  await returnHome();
});

test('an encrypted PDF asks for its password, again after a wrong one, and is kept decrypted', async () => {
  const prompt = (text) => page.getByRole('dialog').filter({ hasText: text });
  await pick('Locked.pdf', 'user-password-aes256.pdf');
  await prompt('Enter the password to open this PDF.').getByRole('textbox').fill('not the password');
  await page.getByRole('dialog').getByRole('button', { name: 'Save' }).click();
  await prompt('Incorrect password. Please try again.').getByRole('textbox').fill(documents.facts['user-password-aes256.pdf'].password);
  await page.getByRole('dialog').getByRole('button', { name: 'Save' }).click();
  await notice(added);
  await returnHome();

  const books = await storedBooks();
  const [stored] = books;
  assert.equal(stored.title, 'Locked');
  const file = join(work, 'stored-locked.pdf');
  writeFileSync(file, Buffer.from(stored.bytes));
  assert.equal(isEncrypted(file), false);
  assert.equal(Buffer.from(stored.bytes).includes('/Encrypt'), false);
  assert.equal(stored.size, stored.bytes.length);

  // Cancelling the prompt ends the import with the engine's own sentence.
  await pick('Locked again.pdf', 'user-password-aes128.pdf');
  await prompt('Enter the password to open this PDF.').getByRole('button', { name: 'Cancel' }).click();
  await notice('Import failed: Opening the PDF was cancelled.');
  assert.equal(await storedBookCount(), books.length);
});

test('files that are no books are refused, and nothing is stored', async () => {
  const count = await storedBookCount();
  for (const [name, file, text] of [
    ['notes.txt', 'plain-text.pdf', 'Choose a supported book file.'],
    ['plain-text.pdf', 'plain-text.pdf', 'This book is not supported. Choose a supported book file.'],
    ['damaged.pdf', 'damaged.pdf', cannotOpen],
    ['empty-spine.epub', 'empty-spine.epub', cannotOpen],
  ]) {
    await pick(name, file);
    await notice(text);
    assert.equal(await page.locator('.app-library').count(), 1, name);
  }
  assert.equal(await storedBookCount(), count);
});

test('a sign-out while the cover is made stores nothing', async () => {
  // No sign-out is reachable in the interface yet: the import pipeline runs in
  // the page on its own, and the account changes as sign-out changes it.
  const count = await storedBookCount();
  await runPageScript(page, importScript);
  const outcome = await page.evaluate(async (content) => {
    const { createImportPipeline, createMainRoot } = window.tervalonImport;
    const state = { generation: 0, importing: false, notices: [], shown: 0 };
    const pipeline = createImportPipeline(
      {
        ready: () => true,
        importing: () => state.importing,
        setImporting: (value) => {
          state.importing = value;
        },
        sessionGeneration: () => state.generation,
        userId: () => null,
        bookList: () => [],
        showNotice: (text) => {
          state.notices.push(text);
          // Sign-out: a new session generation, and no import in progress.
          if (text === 'Creating a cover…') {
            state.generation += 1;
            state.importing = false;
          }
        },
        fileInput: () => null,
        openBook: async () => {},
        showImportedBook: () => {
          state.shown += 1;
        },
        syncBook: () => {},
      },
      { createMainRoot },
    );
    await pipeline.importDocument('Signed out.epub', Uint8Array.from(atob(content), (char) => char.charCodeAt(0)).buffer);
    return state;
  }, documents.bytes('debian-reference-zh.epub').toString('base64'));
  assert.deepEqual(outcome, {
    generation: 1,
    importing: false,
    notices: ['Checking your book…', 'Preparing your book…', 'Creating a cover…'],
    shown: 0,
  });
  assert.equal(await storedBookCount(), count);
});
