// Adding books in the real host: "Add book" opens the GTK open dialog, which a
// GTK module loaded into the host answers as the reader would (file-chooser.mjs).
// The dialog offers the four kinds in any letter case; a picked
// document is copied to books/<id>.bin and becomes the book's file; an
// encrypted PDF is kept decrypted in a file of its own; files that are no
// books, a folder and a FIFO are refused; and no failed or abandoned import
// leaves a file in books/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { isEncrypted } from '../fixtures/documents.mjs';
import { preparedBundle } from '../prepared.mjs';
import { libraryFlows, libraryHost } from './library-flows.mjs';

const added = 'Added to your bookshelf. Start reading.';
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

let documents;
let host;
let importScript;
let chooser;
const library = libraryHost('import', (started) => {
  ({ host, chooser, documents } = started);
  importScript = preparedBundle('import');
});
const { shelf } = library;

const { until, addBook: pickThroughAddBook, noticeShows, importEnded, returnHome, bookFiles, storedBooks: storedRows } =
  libraryFlows(() => host, { timeoutMs: 120_000 });

/** Tells the dialog what to do, presses "Add book" and waits until the dialog has been answered. */
const addBook = (answer) => pickThroughAddBook(chooser, answer);

const storedBooks = async () => (await storedRows()).sort((a, b) => b.updatedAt - a.updatedAt);

/** Types into the first element matching `selector` as the reader would, in place of what it holds. */
const typeInto = (selector, text) => host.typeInto(selector, text);

const dialogButton = (label) =>
  host.execute(
    `const button = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === arguments[0]);
     if (button) button.click();
     return !!button;`,
    [label],
  );

async function dialogShows(text) {
  await until(`the dialog "${text}"`, () =>
    host.execute('const d = document.querySelector("[role=dialog]"); return !!d && d.textContent.includes(arguments[0]);', [text]),
  );
}

/**
 * Each test starts in the library with no import under way. A test may end
 * while its import still runs (a duplicate's book opens before that import is
 * over), and one that failed half-way leaves its question or its book open.
 */
afterEach(async () => {
  await until('the library', () =>
    host.execute(
      `const cancel = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === 'Cancel');
       if (cancel) cancel.click();
       const home = document.querySelector('.map-floating-toolbar button[aria-label="Return home"]');
       if (home) home.click();
       return !!document.querySelector('.app-library');`,
    ),
  );
  await importEnded();
});

function onShelf(name, file = name) {
  const target = path.join(shelf, name);
  copyFileSync(documents.path(file), target);
  return target;
}


test('the open dialog offers the four kinds in any case, and a picked PDF becomes books/<id>.bin', async () => {
  const picked = onShelf('Usrguide.PDF', 'usrguide.pdf');
  const shown = ['a.pdf', 'B.PDF', 'c.Epub', 'd.EPUB', 'e.tervalon', 'f.TerValon', 'g.marginpkg', 'h.MARGINPKG'];
  const hidden = ['notes.txt', 'book.pdf.txt', 'pdf', 'cover.jpg'];
  const report = await addBook([...[...shown, ...hidden].map((name) => `check ${name}`), `pick ${picked}`]);
  assert.equal(report.action, 'open');
  assert.equal(report.filter, 'Books');
  assert.deepEqual(report.shows, Object.fromEntries([...shown.map((n) => [n, true]), ...hidden.map((n) => [n, false])]));
  assert.equal(report.outcome, 'picked');
  await noticeShows(added);

  const [book] = await storedBooks();
  assert.equal(book.title, 'Usrguide');
  assert.equal(book.filePath, `books/${book.id}.bin`);
  assert.deepEqual(bookFiles(), [`${book.id}.bin`]);
  const copy = readFileSync(path.join(host.appData, book.filePath));
  assert.equal(sha256(copy), sha256(documents.bytes('usrguide.pdf')));
  assert.equal(book.sha256, sha256(copy));
  assert.match(book.cover, /^data:image\/jpeg;base64,/);
  // The book's screen loads as a chunk of its own, so its map may come a moment after the notice.
  const root = await until('the new book\'s root card', () =>
    host.execute('return document.querySelector(".canvas-card.is-root.is-selected .canvas-card-body")?.textContent;'),
  );
  assert.equal(root, 'Usrguide');
  await returnHome();
});

test('an EPUB gets its cover picture and status on its card', async () => {
  const picked = onShelf('debian-reference.epub');
  await addBook([`pick ${picked}`]);
  await noticeShows(added);
  await returnHome();
  // The card shows before its cover picture has loaded; on a busy machine the picture comes a moment later.
  const card = await until('the book card with its cover picture loaded', () =>
    host.execute(
      `const card = document.querySelector('.book-card');
       const img = card?.querySelector('.book-cover-image img');
       if (!card || !img?.complete || img.naturalWidth === 0) return null;
       return { title: card.querySelector('.book-info strong').textContent, status: card.querySelector('.book-info small').textContent,
                width: img.naturalWidth, height: img.naturalHeight };`,
    ),
  );
  const megabytes = (documents.bytes('debian-reference.epub').length / 1024 / 1024).toFixed(1);
  // The EPUB reader reports the place it opened at: by the time the library
  // shows again the book may have a position.
  assert.match(card.status, new RegExp(`^(Not started|Reading position saved|\\d+% read) · ${megabytes}MB$`));
  assert.deepEqual({ ...card, status: undefined }, { title: 'debian-reference', status: undefined, width: 240, height: 180 });
});

test('a document already there is asked about, and cancelling leaves no second copy', async () => {
  const files = bookFiles();
  const picked = onShelf('usrguide again.pdf', 'usrguide.pdf');
  await addBook([`pick ${picked}`]);
  await dialogShows('“Usrguide” is already on your bookshelf.');
  assert.equal(await dialogButton('Cancel'), true);
  await until('the book already there', () => host.execute('return !!document.querySelector("#root .app-reading");'));
  assert.deepEqual(bookFiles(), files);
  await returnHome();
});

test('an EPUB already there, cancelled at the question, opens drawn with no failure in the page and no notice of its preparing left', async () => {
  await host.execute(
    `window.__pageFailures = [];
     addEventListener('error', (event) => window.__pageFailures.push(String(event.message)));
     addEventListener('unhandledrejection', (event) => window.__pageFailures.push(String(event.reason?.stack ?? event.reason)));`,
  );
  const picked = onShelf('debian-reference again.epub', 'debian-reference.epub');
  await addBook([`pick ${picked}`]);
  await dialogShows('is already on your bookshelf.');
  assert.equal(await dialogButton('Cancel'), true);
  await until('the book already there, drawn', () => host.execute('return !!document.querySelector(".epub-stage iframe");'));
  const preparing = () =>
    host.execute("return [...document.querySelectorAll('.toast')].some((toast) => toast.textContent.includes('Preparing your book'));");
  // Nothing is prepared any more: the notice goes at once, well before its 4.2 s.
  await until('the notice of the preparing to go', async () => !(await preparing()), 3_000);
  // The notice line is empty 4.2 s after its last notice: by then any late work of the engine has run.
  await until('the notice line to empty', () => host.execute("return !document.querySelector('.toast');"));
  assert.deepEqual(await host.execute('return window.__pageFailures;'), []);
});

test('an encrypted PDF asks for its password and is kept decrypted in a file of its own', async () => {
  const files = bookFiles();
  const picked = onShelf('Locked.pdf', 'user-password-aes256.pdf');
  await addBook([`pick ${picked}`]);
  await dialogShows('Enter the password to open this PDF.');
  await typeInto('[role=dialog] input', 'wrong');
  assert.equal(await dialogButton('Save'), true);
  await dialogShows('Incorrect password. Please try again.');
  await typeInto('[role=dialog] input', documents.facts['user-password-aes256.pdf'].password);
  assert.equal(await dialogButton('Save'), true);
  await noticeShows(added);
  await returnHome();

  const [book] = await storedBooks();
  assert.equal(book.title, 'Locked');
  // The host's copy of the encrypted file is gone; the book's file was written after decryption.
  assert.match(book.filePath, new RegExp(`^books/${book.id}-[0-9a-f-]{36}\\.bin$`));
  assert.deepEqual(bookFiles(), [...files, path.basename(book.filePath)].sort());
  const stored = path.join(host.appData, book.filePath);
  assert.equal(isEncrypted(stored), false);
  assert.equal(readFileSync(stored).includes('/Encrypt'), false);
  assert.equal(isEncrypted(picked), true);
});

test('files that are no books, a folder and a FIFO are refused, leaving nothing in books/', async () => {
  const files = bookFiles();
  const count = (await storedBooks()).length;
  const folder = path.join(shelf, 'shelf.pdf');
  mkdirSync(folder);
  const fifo = path.join(shelf, 'pipe.pdf');
  execFileSync('mkfifo', [fifo]);
  const cases = [
    ['a text typed by path', `type ${onShelf('notes.txt', 'plain-text.pdf')}`, 'Could not read file: Choose a supported book file.'],
    ['text named as a PDF', `pick ${onShelf('plain-text.pdf')}`, 'This book is not supported. Choose a supported book file.'],
    [
      'a damaged PDF',
      `pick ${onShelf('damaged.pdf')}`,
      'Import failed: This book cannot be opened. It may be damaged, password protected or rights protected. Use a book you can read normally.',
    ],
    ['a FIFO typed by path', `type ${fifo}`, 'Import failed: not a regular file'],
  ];
  for (const [what, answer, text] of cases) {
    const report = await addBook([answer]);
    assert.equal(report.outcome, 'picked', what);
    await noticeShows(text);
    await importEnded();
    assert.deepEqual(bookFiles(), files, what);
  }
  // A folder typed by path is opened by the dialog, never handed to the app.
  const report = await addBook([`type ${folder}`]);
  assert.equal(report.outcome, 'stayed-open');
  // The dialog was then closed: the import it started is over.
  await importEnded();
  assert.deepEqual(bookFiles(), files);
  assert.equal((await storedBooks()).length, count);
});

test('a sign-out while the cover is made leaves no book file and no book behind', async () => {
  // No sign-out is reachable in the interface yet: the import pipeline runs in
  // the page on its own, and the account changes as sign-out changes it.
  const files = bookFiles();
  const count = (await storedBooks()).length;
  const picked = onShelf('Signed out.epub', 'debian-reference-zh.epub');
  chooser.answer([`pick ${picked}`]);
  await host.execute(importScript);
  const outcome = await host.executeAsync(
    `const done = arguments[arguments.length - 1];
     const { createImportPipeline, createMainRoot } = window.tervalonImport;
     const state = { generation: 0, importing: false, notices: [], shown: 0 };
     const pipeline = createImportPipeline({
       ready: () => true,
       importing: () => state.importing,
       setImporting: (value) => { state.importing = value; },
       sessionGeneration: () => state.generation,
       userId: () => null,
       bookList: () => [],
       showNotice: (text) => {
         state.notices.push(text);
         // Sign-out: a new session generation, and no import in progress.
         if (text === 'Creating a cover…') { state.generation += 1; state.importing = false; }
       },
       fileInput: () => null,
       openBook: async () => {},
       showImportedBook: () => { state.shown += 1; },
       syncBook: () => {},
     }, { createMainRoot });
     pipeline.pickAndImport().then(() => done(state), (error) => done({ error: String(error) }));`,
  );
  assert.deepEqual(outcome, {
    generation: 1,
    importing: false,
    notices: ['Checking your book…', 'Preparing your book…', 'Creating a cover…'],
    shown: 0,
  });
  assert.deepEqual(bookFiles(), files);
  assert.equal((await storedBooks()).length, count);
});
