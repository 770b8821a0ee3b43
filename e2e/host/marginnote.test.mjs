// MarginNote packages picked in the real host's GTK open dialog (answered by
// file-chooser.mjs): the host copies the package in, held to its size, and
// the page reads that copy; each converted book gets a file of its own in
// books/ and its map in tervalon.sqlite, an area note is drawn from its page
// in the web view, and hostile packages are refused or disarmed without a
// file left behind.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  areaRect,
  hugePagePackage,
  sharedReferencesPackage,
  studyPackage,
  triggerPackage,
  unsupportedNotice,
  zipBombPackage,
} from '../fixtures/margin-samples.mjs';
import { libraryFlows, libraryHost } from './library-flows.mjs';
import { databaseNodes } from './mapDatabase.mjs';

let documents;
let host;
let chooser;
const library = libraryHost('margin', (started) => {
  ({ host, chooser, documents } = started);
});
const { shelf } = library;

const { until, addBook, noticeShows, returnHome, bookFiles, storedBooks: storedRows } = libraryFlows(() => host, { timeoutMs: 120_000 });

/** Puts the package on the shelf and picks it through "Add book". */
async function addPackage(name, bytes) {
  const file = path.join(shelf, name);
  writeFileSync(file, bytes);
  return addBook(chooser, [`pick ${file}`]);
}

const storedBooks = async () =>
  (await storedRows()).sort((a, b) => b.updatedAt - a.updatedAt || a.title.localeCompare(b.title));

const cardImage = () =>
  until('the area note’s picture', () =>
    host.execute(
      `const img = document.querySelector('img.canvas-card-image');
       return img && img.complete && img.naturalWidth > 0 ? { width: img.naturalWidth, height: img.naturalHeight } : null;`,
    ),
  );


test('a package of a PDF, an EPUB and a broken source becomes two books with their files and maps', async () => {
  const report = await addPackage('Study.marginpkg', await studyPackage(documents));
  assert.equal(report.outcome, 'picked');
  await noticeShows('Imported 2 books. These files could not be imported: broken.epub');
  await until('the first book open', () => host.execute('return !!document.querySelector("#root .app-reading");'));
  await cardImage();
  // The card shows a copy the size of its box; the picture kept is the one drawn from the page, at twice its size.
  const pdfBook = (await storedBooks()).find((book) => book.format === 'pdf');
  const png = Buffer.from(databaseNodes(host.appData, pdfBook.id).Figure.image.split(',')[1], 'base64');
  const picture = { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
  assert.ok(Math.abs(picture.width - 2 * areaRect.width) <= 1 && Math.abs(picture.height - 2 * areaRect.height) <= 1, JSON.stringify(picture));
  await returnHome();

  const books = await storedBooks();
  assert.deepEqual(books.map((book) => book.title).sort(), ['Debian Reference', 'LaTeX guide']);
  assert.deepEqual(bookFiles(), books.map((book) => path.basename(book.filePath)).sort());
  for (const book of books) assert.match(book.filePath, new RegExp(`^books/${book.id}-[0-9a-f-]{36}\\.bin$`));

  const pdf = databaseNodes(host.appData, books.find((book) => book.format === 'pdf').id);
  const { 'LaTeX guide': root, 'Chapter one': chapter, 'On its side': side, Figure: area, Folded: folded, Inner: inner } = pdf;
  assert.deepEqual(
    [chapter, side, area, folded, inner].map((node) => [node.parentId, node.order]),
    [[root.id, 0], [chapter.id, 1], [chapter.id, 2], [root.id, 1], [folded.id, 0]],
  );
  assert.deepEqual([chapter.color, chapter.createdAt, folded.collapsed], ['green', (100_000_000 + 978_307_200) * 1000, true]);
  assert.deepEqual([side.locator.page, area.locator.page], [2, 1]);
  assert.match(area.image, /^data:image\/png;base64,/);
  const epub = databaseNodes(host.appData, books.find((book) => book.format === 'epub').id);
  for (const title of ['By id', 'By path']) assert.match(epub[title].locator.cfi, /^epubcfi\(\/6\/8!/);
});

test('hostile packages are refused or disarmed, leaving no stray file', async () => {
  const files = bookFiles();
  await addPackage('Bomb.marginpkg', zipBombPackage(documents));
  await noticeShows(unsupportedNotice);
  assert.deepEqual(bookFiles(), files);

  for (const [name, build, title] of [
    ['Triggers.marginpkg', triggerPackage, 'Kept by the trigger test'],
    ['Shared.marginpkg', sharedReferencesPackage, 'Shared references'],
    ['Huge.marginpkg', hugePagePackage],
  ]) {
    await addPackage(name, await build(documents));
    await noticeShows('Imported 1 books.');
    if (name === 'Huge.marginpkg') {
      // Half of the page, drawn within the reader's own canvas limits instead of at 400,000 pixels a side.
      await cardImage();
      // The card shows a copy the size of its box; the picture it keeps is measured.
      const huge = (await storedBooks()).find((book) => book.title === 'Huge page');
      const kept = Object.values(databaseNodes(host.appData, huge.id)).find((node) => node.image).image;
      const png = Buffer.from(kept.split(',')[1], 'base64');
      const picture = { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
      assert.ok(picture.width > 100 && picture.width <= 4096 && picture.height <= 4096, JSON.stringify(picture));
    } else {
      await until(`the card "${title}"`, () =>
        host.execute('return [...document.querySelectorAll(".canvas-card")].some((card) => card.textContent.includes(arguments[0]));', [title]),
      );
    }
    await returnHome();
  }
  assert.equal(bookFiles().length, files.length + 3);
});
