// A host killed in the middle of an import leaves nothing in books/ once it
// starts again on the same folder: neither a copy it was still writing nor a
// finished copy that no book was committed with. The books it had committed
// keep their files. A window closed in the middle of a large map's import
// leaves no book either, and the next start tells it as closed, not as a crash.
import assert from 'node:assert/strict';
import { closeSync, copyFileSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readdirSync, rmSync, statSync, watch, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { largePackage } from '../browser/package-sample.mjs';
import { preparedDocuments } from '../prepared.mjs';
import { makeFileChooser } from './file-chooser.mjs';
import { startHost } from './harness.mjs';
import { libraryFlows } from './library-flows.mjs';

const added = 'Added to your bookshelf. Start reading.';
const closedDuringImport =
  'The app was closed or reloaded while importing “Rivers.tervalon”, so that import did not finish: add the book again. Your saved work is safe.';
const stoppedDuringImport =
  'The app stopped unexpectedly while importing “Rivers.tervalon”, so that import did not finish: add the book again. Your saved work is safe.';
// Large enough that its copy takes far longer than a look at the folder: the
// copy is still being written when the host is killed.
const largeSize = 2 * 1024 * 1024 * 1024;

const work = mkdtempSync(path.join(tmpdir(), 'tervalon-host-unfinished-'));
const shelf = path.join(work, 'Documents');
const home = path.join(work, 'home');
const chooser = makeFileChooser(path.join(work, 'chooser'));
let host;
let largeDocument;
let kept;

const { until, addBook, noticeShows, returnHome, bookFiles, storedBooks } = libraryFlows(() => host, { timeoutMs: 120_000 });

async function start() {
  host = await startHost({ home, env: chooser.env });
  await host.waitForPage();
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
}

/** SIGKILL, as a crash or a forced quit ends the host; waits until the process is gone. */
async function kill(pid) {
  process.kill(pid, 'SIGKILL');
  assert.equal(await host.exitStatus(), 128 + 9);
  await host.stop();
}

before(async () => {
  mkdirSync(shelf);
  mkdirSync(home);
  // A sparse file: made at once, yet its copy writes every byte.
  largeDocument = path.join(shelf, 'Large.pdf');
  const fd = openSync(largeDocument, 'w');
  ftruncateSync(fd, largeSize);
  closeSync(fd);
  await start();
  const picked = path.join(shelf, 'usrguide.pdf');
  copyFileSync(preparedDocuments().path('usrguide.pdf'), picked);
  await addBook(chooser, [`pick ${picked}`]);
  await noticeShows(added);
  await returnHome();
  const [book] = await storedBooks();
  kept = { id: book.id, files: [path.basename(book.filePath)] };
  assert.deepEqual(bookFiles(), kept.files);
});

after(async () => {
  await host?.stop();
  rmSync(work, { recursive: true, force: true });
});

async function assertOnlyCommittedBooks() {
  assert.deepEqual(bookFiles(), kept.files);
  assert.deepEqual((await storedBooks()).map((book) => book.id), [kept.id]);
}

test('a finished copy whose book was never committed is gone after the restart', async () => {
  // The same document again: its copy is whole while the page asks about the duplicate.
  await addBook(chooser, [`pick ${path.join(shelf, 'usrguide.pdf')}`]);
  await until('the duplicate question', () =>
    host.execute('return document.querySelector("[role=dialog]")?.textContent.includes("already on your bookshelf") ?? false;'),
  );
  const copies = bookFiles().filter((name) => !kept.files.includes(name));
  assert.equal(copies.length, 1);
  assert.match(copies[0], /^[0-9a-f-]{36}\.bin$/);

  await kill(host.processId());
  assert.deepEqual(bookFiles(), [...kept.files, ...copies].sort());
  await start();
  await assertOnlyCommittedBooks();
});

/** Resolves with the name of the first unfinished copy that appears in `folder` from now on. */
function unfinishedCopyAppears(folder, timeoutMs = 120_000) {
  let watcher;
  let timer;
  const appeared = new Promise((resolve, reject) => {
    watcher = watch(folder, (event, name) => {
      if (name?.endsWith('.bin.partial')) resolve(name);
    });
    watcher.on('error', reject);
    timer = setTimeout(() => reject(new Error(`no unfinished copy appeared in ${folder}: ${readdirSync(folder)}`)), timeoutMs);
  });
  return appeared.finally(() => {
    clearTimeout(timer);
    watcher.close();
  });
}

test('a copy killed half-way is gone after the restart', async () => {
  const pid = host.processId();
  const books = path.join(host.appData, 'books');
  const appeared = unfinishedCopyAppears(books);
  // Not addBook: the copy runs on the host's main thread, and the host is
  // killed as soon as the copy shows, without waiting for anything else.
  chooser.answer([`pick ${largeDocument}`]);
  await host.execute('document.querySelector(\'.sidebar-nav button[aria-label="Add book"]\').click();');
  const unfinished = await appeared;
  await kill(pid);

  const left = statSync(path.join(books, unfinished)).size;
  assert.ok(left < largeSize, `the copy was under way when the host was killed (${left} of ${largeSize} bytes)`);
  assert.equal(bookFiles().includes(unfinished.replace(/\.partial$/, '')), false, 'nothing under the final name');
  await start();
  await assertOnlyCommittedBooks();
});

test('a window closed between two batches of a large map says at the next start that the import did not finish, and blames no crash', async () => {
  const picked = path.join(shelf, 'Rivers.tervalon');
  writeFileSync(picked, largePackage(12_000));
  await host.watchNotices();
  chooser.answer([`pick ${picked}`]);
  await host.execute('document.querySelector(\'.sidebar-nav button[aria-label="Add book"]\').click();');
  // The page yields between two batches: the count shows, and the window closes then.
  const counted = await until('the first batch stored', async () => {
    const entries = await host.execute('return window.__tervalonNotices?.entries ?? [];');
    return entries.find((text) => /^Importing cards… [\d,]+ of 12,000$/.test(text));
  });
  assert.equal(await host.closeWindow(), 0);
  await host.stop();
  assert.notEqual(counted, 'Importing cards… 12,000 of 12,000', 'the window closed before the last batch');

  await start();
  const said = await until('the start to tell of the import', async () => {
    for (const text of [closedDuringImport, stoppedDuringImport]) if (await host.noticeSeen(text)) return text;
    return false;
  });
  assert.equal(said, closedDuringImport);
  await assertOnlyCommittedBooks();
});
