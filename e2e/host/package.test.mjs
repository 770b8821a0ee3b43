// A book with its map as a package in the real host: a real PDF added through
// the GTK open dialog, given a text excerpt and an image excerpt, exported from
// its card's menu through the GTK save dialog (which a GTK module answers as
// the reader would, file-chooser.mjs), and picked again in the open dialog,
// where it comes back as a second book with its own book file and the same
// map under new identities, read from tervalon.sqlite. The package's copy in
// books/ is gone after every import, good or bad. A map at its bound refuses
// one more card in the bound's words, and its own package brings it back whole.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { preparedBundle } from '../prepared.mjs';
import { addBothExcerpts, assertSameMap, largePackage, photoWidth } from '../browser/package-sample.mjs';
import { libraryFlows, libraryHost, runInPage as runInPageWith } from './library-flows.mjs';
import { databaseCardCount, databaseNodes } from './mapDatabase.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const exported = 'The book and reading work have been exported.';
const restored = 'The book and reading work have been restored.';

let documents;
let host;
let mapScript;
let chooser;
const library = libraryHost('package', (started) => {
  ({ host, chooser, documents } = started);
  mkdirSync(saved);
  mapScript = preparedBundle('map');
});
const { work, shelf } = library;
const saved = path.join(work, 'Exports');

const { until, noticeShows, importEnded, returnHome, storedBooks } = libraryFlows(() => host, { timeoutMs: 120_000 });
const runInPage = (fn, arg) => runInPageWith(host, mapScript, fn, arg);

/** Clicks the first button whose label or text is `label`; false when there is none or it is disabled. */
const press = (label) =>
  host.execute(
    `const button = [...document.querySelectorAll('button')].find((b) =>
       b.getAttribute('aria-label') === arguments[0] || b.textContent === arguments[0]);
     if (!button || button.disabled) return false;
     button.click();
     return true;`,
    [label],
  );

/** Tells the dialog what to do, runs `open` (which shows it) and waits until the dialog has been answered. */
async function throughDialog(answer, open) {
  chooser.answer(answer);
  const seen = chooser.reports().length;
  await open();
  return chooser.nextReport(seen);
}

const addBook = (answer) => throughDialog(answer, async () => assert.equal(await press('Add book'), true, 'Add book is enabled'));

const exportBook = (answer) =>
  throughDialog(answer, async () => {
    await until('the card menu', () => press('More actions for usrguide'));
    assert.equal(await press('Export book'), true, 'Export book is enabled');
  });

const bookFiles = () => readdirSync(path.join(host.appData, 'books')).sort();


let packagePath;

test('a book with text and image excerpts is saved through the save dialog and restored through the open dialog', async () => {
  const pdf = path.join(shelf, 'usrguide.pdf');
  copyFileSync(documents.path('usrguide.pdf'), pdf);
  assert.equal((await addBook([`pick ${pdf}`])).outcome, 'picked');
  await noticeShows('Added to your bookshelf. Start reading.');
  await returnHome();
  const [book] = await storedBooks();
  const original = await addBothExcerpts(runInPage, book.id, 'usrguide');
  assert.equal(original.length, 3);

  // A closed save dialog writes nothing and says nothing: once the dialog's
  // answer has reached the page, and the page has run on from it, the export is over.
  await host.watchCalls();
  await host.watchNotices();
  const cancelled = await exportBook(['cancel']);
  assert.deepEqual([cancelled.action, cancelled.outcome], ['save', 'cancelled']);
  await until('the answer of the closed save dialog', async () =>
    (await host.calls()).some((call) => call.cmd === 'plugin:dialog|save' && call.answered),
  );
  await host.settle();
  const calls = (await host.calls()).map((call) => call.cmd);
  assert.deepEqual(calls.filter((cmd) => cmd === 'plugin:dialog|save' || cmd.startsWith('plugin:fs|write')), ['plugin:dialog|save']);
  assert.deepEqual(readdirSync(saved), []);
  assert.equal(await host.execute('return document.body.innerText.includes(arguments[0]);', [exported]), false);
  assert.equal(await host.execute('return window.__tervalonNotices.entries.includes(arguments[0]);', [exported]), false);

  const report = await exportBook([`save ${saved}`]);
  assert.equal(report.action, 'save');
  assert.equal(report.filter, 'Tervalon package');
  assert.match(report.name, /^usrguide_\d{8}_\d{6}_\d{3}\.tervalon$/);
  assert.equal(report.outcome, 'picked');
  await noticeShows(exported);
  packagePath = path.join(saved, report.name);
  const written = JSON.parse(readFileSync(packagePath, 'utf8'));
  assert.equal(Buffer.from(written.documentBase64, 'base64').equals(documents.bytes('usrguide.pdf')), true);
  assert.equal('filePath' in written.book, false);
  assert.deepEqual(written.nodes, original);

  const filesBefore = bookFiles();
  assert.equal((await addBook([`pick ${packagePath}`])).outcome, 'picked');
  await until('the duplicate question', () => press('Confirm'));
  await noticeShows(restored);
  await until('the restored map', () =>
    host.execute(
      'const image = document.querySelector(\'img.canvas-card-image[alt="The title block"]\'); return !!image && image.complete && image.naturalWidth === arguments[0];',
      [photoWidth],
    ),
  );

  const books = await storedBooks();
  assert.equal(books.length, 2);
  const copy = books.find((listed) => listed.id !== book.id);
  assert.equal(copy.title, 'usrguide');
  assert.match(copy.filePath, new RegExp(`^books/${copy.id}-[0-9a-f-]{36}\\.bin$`));
  // The package's copy is gone; the new book has a file of its own holding the document.
  assert.deepEqual(bookFiles(), [...filesBefore, path.basename(copy.filePath)].sort());
  assert.equal(sha256(readFileSync(path.join(host.appData, copy.filePath))), book.sha256);
  assertSameMap(original, Object.values(databaseNodes(host.appData, copy.id)), copy.id);
  await returnHome();
});

test('a bad package picked in the open dialog is refused with its message and leaves no file', async () => {
  const filesBefore = bookFiles();
  const good = JSON.parse(readFileSync(packagePath, 'utf8'));
  good.nodes.find((node) => node.image).locator = { kind: 'pdf', page: 'one' };
  for (const [name, text, message] of [
    ['not a package.tervalon', '%PDF-1.7', 'Invalid .tervalon file.'],
    ['bad locator.TERVALON', JSON.stringify(good), 'Invalid mind map.'],
  ]) {
    const file = path.join(shelf, name);
    writeFileSync(file, text);
    assert.equal((await addBook([`pick ${file}`])).outcome, 'picked');
    await noticeShows(`Import failed: ${message}`);
    await importEnded();
    assert.deepEqual(bookFiles(), filesBefore, name);
  }
  assert.equal((await storedBooks()).length, 2);
});

test('a map at its bound: one more card is refused with the bound named, and the map goes out as a package and comes back whole', async () => {
  // The book's own card and 20,000 more.
  const full = 20_001;
  const written = JSON.parse(largePackage(full).toString('utf8'));
  written.book.title = 'Full map';
  const file = path.join(shelf, 'Full.tervalon');
  writeFileSync(file, JSON.stringify(written));
  const cardsOf = (bookId) => databaseCardCount(host.appData, bookId);
  const fullMaps = async () => (await storedBooks()).filter((book) => book.title === 'Full map');

  assert.equal((await addBook([`pick ${file}`])).outcome, 'picked');
  await noticeShows(restored);
  const [imported] = await fullMaps();
  assert.equal(cardsOf(imported.id), full);
  await until('the Add topic button', () => press('Add topic'));
  await noticeShows("This book's map has more than 20,000 cards.");
  assert.equal(cardsOf(imported.id), full);
  await returnHome();

  const report = await throughDialog([`save ${saved}`], async () => {
    await until('the card menu', () => press('More actions for Full map'));
    assert.equal(await press('Export book'), true, 'Export book is enabled');
  });
  assert.equal(report.outcome, 'picked');
  await noticeShows(exported);
  assert.equal((await addBook([`pick ${path.join(saved, report.name)}`])).outcome, 'picked');
  await until('the duplicate question', () => press('Confirm'));
  await noticeShows(restored);
  const again = (await fullMaps()).find((book) => book.id !== imported.id);
  assert.equal(cardsOf(again.id), full);
});

// What a book file can come to on disk, and what an export of it tells the reader, in order: each case spoils what the last left.
const spoiledFiles = [
  ['cut short on disk', (file, size) => truncateSync(file, size - 1000), 'Export failed: The book’s file on this device is incomplete.'],
  ['gone from disk', (file) => rmSync(file), 'Export failed: The book’s file is missing from this device.'],
  ['a folder in its place', (file) => mkdirSync(file), 'Export failed: The book’s file on this device cannot be read.'],
];

for (const [what, spoil, told] of spoiledFiles) {
  test(`a book whose file is ${what} is not exported, no file is written, and the reader is told why in the app's words`, async () => {
    // The test before this table leaves its map open.
    if (!(await host.execute('return !!document.querySelector(".app-library");'))) await returnHome();
    for (const listed of await storedBooks()) spoil(path.join(host.appData, listed.filePath), listed.size);
    const before = readdirSync(saved);
    // Were the save dialog to show, it would save where the first export did.
    chooser.answer([`save ${saved}`]);
    const seen = chooser.reports().length;
    await host.watchNotices();
    await until('the card menu', () => press('More actions for usrguide'));
    assert.equal(await press('Export book'), true, 'Export book is enabled');
    await noticeShows(told);
    assert.equal(chooser.reports().length, seen, 'no save dialog showed');
    assert.deepEqual(readdirSync(saved), before);
  });
}
