// The web process ends in the middle of an import, after the host's copy of
// the document is whole and before a book is committed with it, or between two
// of the batches a large map is stored in: the page loaded again says that the
// import stopped, and what it left (the copy, the book's first cards and their
// records) goes with the page that asked for it, without waiting for the next
// start. The books committed before keep their files, and the same file added
// again goes in whole.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { hostWebProcesses } from '../fixtures/process-memory.mjs';
import { preparedDocuments } from '../prepared.mjs';
import { largePackage } from '../browser/package-sample.mjs';
import { makeFileChooser } from './file-chooser.mjs';
import { startHost } from './harness.mjs';
import { libraryFlows } from './library-flows.mjs';

const work = mkdtempSync(path.join(tmpdir(), 'tervalon-host-import-page-ends-'));
const shelf = path.join(work, 'Documents');
const chooser = makeFileChooser(path.join(work, 'chooser'));
let host;
let picked;
let kept;

const { until, addBook, noticeShows, returnHome, bookFiles, storedBooks } = libraryFlows(() => host, { timeoutMs: 120_000 });

/** Ends the page's web process and waits until the host has loaded the page again. */
async function endWebProcess() {
  const [ended] = hostWebProcesses();
  process.kill(ended, 'SIGKILL');
  await until('a new web process', () => hostWebProcesses().some((pid) => pid !== ended));
  await host.reattach();
  await until('the library again', () => host.execute('return !!document.querySelector(".app-library");').catch(() => false));
}

/** How many rows each table of the library file holds, read past the store's own listings. */
function libraryRows() {
  const count = (table, where = '') =>
    Number(execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 30000', path.join(host.appData, 'tervalon.sqlite'), `SELECT count(*) FROM ${table} ${where};`], { encoding: 'utf8' }));
  return {
    books: count('books'),
    nodes: count('nodes'),
    records: count('syncRecords'),
    unfinished: count('meta', "WHERE id LIKE 'unfinished-import:%'"),
  };
}

before(async () => {
  mkdirSync(shelf);
  host = await startHost({ attached: true, env: chooser.env });
  await host.waitForPage();
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
  picked = path.join(shelf, 'usrguide.pdf');
  copyFileSync(preparedDocuments().path('usrguide.pdf'), picked);
  await addBook(chooser, [`pick ${picked}`]);
  await noticeShows('Added to your bookshelf. Start reading.');
  await returnHome();
  kept = bookFiles();
  assert.equal(kept.length, 1);
});

after(async () => {
  await host?.stop();
  rmSync(work, { recursive: true, force: true });
});

test('an import whose page ended is named to the reader and its copy removed at once', async () => {
  // The same document again: its copy is whole while the page asks about the duplicate.
  await addBook(chooser, [`pick ${picked}`]);
  await until('the duplicate question', () =>
    host.execute('return document.querySelector("[role=dialog]")?.textContent.includes("already on your bookshelf") ?? false;'),
  );
  assert.equal(bookFiles().length, 2, 'the copy of the second import');

  await endWebProcess();
  await noticeShows(
    'The app stopped unexpectedly while importing “usrguide.pdf”, so that import did not finish: add the book again. Your saved work is safe.',
  );
  await until('the copy of the stopped import to go', () => bookFiles().length === 1);
  assert.deepEqual(bookFiles(), kept);
  assert.equal((await storedBooks()).length, 1);
});

test('a large map whose page ended between two of its batches leaves no book, card or record, and goes in whole when added again', async () => {
  const cards = 12_000;
  const picked = path.join(shelf, 'Rivers.tervalon');
  writeFileSync(picked, largePackage(cards));
  const before = libraryRows();
  await addBook(chooser, [`pick ${picked}`]);
  // The page yields between two batches: the count shows, and the page goes then.
  const counted = await until('the first batch stored', async () => {
    const entries = await host.execute('return window.__tervalonNotices?.entries ?? [];');
    return entries.find((text) => /^Importing cards… [\d,]+ of 12,000$/.test(text));
  });
  await endWebProcess();
  assert.notEqual(counted, 'Importing cards… 12,000 of 12,000', 'the page went before the last batch');

  await noticeShows(
    'The app stopped unexpectedly while importing “Rivers.tervalon”, so that import did not finish: add the book again. Your saved work is safe.',
  );
  await until('the stopped import to leave nothing', () => JSON.stringify(libraryRows()) === JSON.stringify(before) && bookFiles().length === kept.length);
  assert.deepEqual(bookFiles(), kept);
  assert.equal((await storedBooks()).length, 1);

  await addBook(chooser, [`pick ${picked}`]);
  await noticeShows('The book and reading work have been restored.');
  await returnHome();
  const after = libraryRows();
  assert.deepEqual(after, { books: before.books + 1, nodes: before.nodes + cards, records: before.records + cards + 1, unfinished: 0 });
  assert.equal(bookFiles().length, kept.length + 1);
});
