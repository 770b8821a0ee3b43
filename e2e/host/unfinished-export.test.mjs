// An export cut short in the real host never leaves a half-made package under
// a name the reader sees, and never costs the earlier file of the name the
// reader chose in the GTK save dialog (Replace confirmed): a window closed
// mid-write, a host killed mid-write, and a book file spoiled mid-write each
// leave the earlier file byte for byte as it was. The next start takes away
// what a write cut short left beside its place and tells the reader which
// export did not finish. The page's reads of the book's file are held after
// its first piece, so that each cut falls while the package is being written.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { writeScannedPdf } from '../fixtures/scanned-pdf.mjs';
import { makeFileChooser } from './file-chooser.mjs';
import { startHost } from './harness.mjs';
import { libraryFlows } from './library-flows.mjs';

const exported = 'The book and reading work have been exported.';
const unfinished = (name) =>
  `Export failed: The app was closed or stopped before “${name}” was written in full. An earlier file of that name is unchanged.`;
// Three pieces of the package's document, as the page writes it.
const pages = 4;

const work = mkdtempSync(path.join(tmpdir(), 'tervalon-host-unfinished-export-'));
const shelf = path.join(work, 'Documents');
const saved = path.join(work, 'Exports');
const home = path.join(work, 'home');
const chooser = makeFileChooser(path.join(work, 'chooser'));
const picked = path.join(shelf, 'Scans.pdf');
let host;
let bookFile;
let earlier;

const { until, addBook, noticeShows, storedBooks } = libraryFlows(() => host, { timeoutMs: 120_000 });

async function start() {
  host = await startHost({ home, env: chooser.env });
  await host.waitForPage();
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
}

/** What the reader sees in the export folder: its files but the hidden ones. */
const shown = () => readdirSync(saved).filter((name) => !name.startsWith('.')).sort();

// Holds the page's reads of book bytes past the first piece until released:
// the bridge fetches at call time, through the host's road or its door.
const holdReadsScript = `if (!window.__heldReads) {
    const held = window.__heldReads = { waiting: [], open: false };
    const plain = window.fetch;
    window.fetch = (url, init) => {
      const road = /^http:\\/\\/127\\.0\\.0\\.1:\\d+\\/[0-9a-f]{64}$/.test(String(url));
      const door = String(url).startsWith('ipc://localhost/read_book_range');
      let offset = 0;
      try { offset = JSON.parse(init.body).offset ?? 0; } catch {}
      if ((road || door) && offset > 0 && !held.open) return new Promise((resolve) => held.waiting.push(() => resolve(plain(url, init))));
      return plain(url, init);
    };
  }
  window.__heldReads.open = false;`;
const releaseReads = () =>
  host.execute('const held = window.__heldReads; held.open = true; held.waiting.splice(0).forEach((go) => go());');

/** Starts an export of the book with the save dialog's `answer`; resolves once its first piece is written and the next read is held. */
async function exportHeld(answer) {
  await host.execute(holdReadsScript);
  await host.watchNotices();
  chooser.answer(answer);
  const seen = chooser.reports().length;
  await host.clickButton('More actions for Scans');
  await host.clickButton('Export book');
  const report = await chooser.nextReport(seen);
  assert.equal(report.outcome, 'picked');
  await until('a read of the book held mid-export', () => host.execute('return window.__heldReads.waiting.length > 0;'));
  return report;
}

/** The earlier export is where it was, byte for byte, and the reader sees nothing else there. */
function assertEarlierKept() {
  assert.deepEqual(shown(), [earlier.name]);
  assert.ok(readFileSync(path.join(saved, earlier.name)).equals(earlier.bytes), 'the earlier export is as it was');
}

before(async () => {
  mkdirSync(shelf);
  mkdirSync(saved);
  mkdirSync(home);
  writeScannedPdf(picked, pages);
  await start();
  assert.equal((await addBook(chooser, [`pick ${picked}`])).outcome, 'picked');
  await noticeShows('Added to your bookshelf. Start reading.');
  await until('the library', () =>
    host.execute(
      `const button = document.querySelector('.map-floating-toolbar button[aria-label="Return home"]');
       if (button) button.click();
       return !!document.querySelector('.app-library');`,
    ),
  );
  const [book] = await storedBooks();
  bookFile = path.join(host.appData, book.filePath);
});

after(async () => {
  await host?.stop();
  rmSync(work, { recursive: true, force: true });
});

test('an export whose book opens at once still says it was exported, and its package is whole', async () => {
  await host.watchNotices();
  chooser.answer([`save ${saved}`]);
  const seen = chooser.reports().length;
  await host.clickButton('More actions for Scans');
  await host.clickButton('Export book');
  const report = await chooser.nextReport(seen);
  assert.equal(report.outcome, 'picked');
  // The reader opens the book while its package is being written.
  await host.execute('document.querySelector(".book-card .book-open").click();');
  await noticeShows(exported);
  earlier = { name: report.name, bytes: readFileSync(path.join(saved, report.name)) };
  const written = JSON.parse(earlier.bytes.toString('utf8'));
  assert.ok(Buffer.from(written.documentBase64, 'base64').equals(readFileSync(picked)), 'the package holds the whole document');
  assert.deepEqual(readdirSync(saved), [report.name]);
  await until('the library', () =>
    host.execute(
      `const button = document.querySelector('.map-floating-toolbar button[aria-label="Return home"]');
       if (button) button.click();
       return !!document.querySelector('.app-library');`,
    ),
  );
});

/**
 * Cuts the export to the file `name` with `cut`, which ends the host, and
 * starts it again: the earlier export is kept, the reader is told, and
 * nothing is left.
 */
async function cutAndStartAgain(name, cut) {
  await cut();
  await host.stop();
  assertEarlierKept();
  await start();
  await noticeShows(unfinished(name));
  assert.deepEqual(readdirSync(saved), [earlier.name], 'nothing is left beside it');
}

test('a window closed while an export replaces an earlier one leaves the earlier file, and the next start says the export did not finish', async () => {
  const report = await exportHeld([`save ${saved}`, `replace ${earlier.name}`]);
  assert.equal(report.replaced, true, 'the reader confirmed Replace');
  // Under way: the first piece is written, and the place still holds the earlier export.
  assertEarlierKept();
  await cutAndStartAgain(earlier.name, async () => assert.equal(await host.closeWindow(), 0));
});

test('a host killed during an export leaves nothing under the new name, and the next start says the export did not finish', async () => {
  const report = await exportHeld([`save ${saved}`]);
  assert.notEqual(report.name, earlier.name);
  await cutAndStartAgain(report.name, async () => {
    process.kill(host.processId(), 'SIGKILL');
    assert.equal(await host.exitStatus(), 128 + 9);
  });
});

test('an export over an earlier one that fails mid-write, its book file cut short under it, leaves the earlier file as it was', async () => {
  const report = await exportHeld([`save ${saved}`, `replace ${earlier.name}`]);
  assert.equal(report.replaced, true, 'the reader confirmed Replace');
  // The book's file loses its end while its package is being written: the next piece comes short.
  truncateSync(bookFile, 3 * 1024 * 1024 + 1000);
  await releaseReads();
  await noticeShows('Export failed: The book’s file on this device is incomplete.');
  await until('the write beside to be taken away', () => readdirSync(saved).length === 1);
  assert.deepEqual(readdirSync(saved), [earlier.name]);
  assertEarlierKept();
  copyFileSync(picked, bookFile);
});
