// The web process ends in the middle of an import, after the host's copy of
// the document is whole and before a book is committed with it: the page
// loaded again says that the import stopped, and the copy goes with the page
// that asked for it, without waiting for the next start. The books committed
// before keep their files.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { hostWebProcesses } from '../fixtures/process-memory.mjs';
import { preparedDocuments } from '../prepared.mjs';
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

  const [ended] = hostWebProcesses();
  process.kill(ended, 'SIGKILL');
  await until('a new web process', () => hostWebProcesses().some((pid) => pid !== ended));
  await host.reattach();
  await until('the library again', () => host.execute('return !!document.querySelector(".app-library");').catch(() => false));
  await noticeShows(
    'The app stopped unexpectedly while importing “usrguide.pdf”, so that import did not finish: add the book again. Your saved work is safe.',
  );
  await until('the copy of the stopped import to go', () => bookFiles().length === 1);
  assert.deepEqual(bookFiles(), kept);
  assert.equal((await storedBooks()).length, 1);
});
