// The library's flows in the real host's page, for the test files that add
// books through the GTK open dialog (answered by file-chooser.mjs).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { preparedDocuments } from '../prepared.mjs';
import { makeFileChooser } from './file-chooser.mjs';
import { startHost, until } from './harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The host of a test file that adds books: started before the file's tests
 * with its GTK open dialog answered by file-chooser.mjs (`chooser`), shown at
 * its empty library; closed, and its folders removed, after them. `work` is
 * the file's own folder, `shelf` its "Documents" folder inside it, where the
 * tests put what they pick. `started(library)` runs when `host`, `chooser`
 * and `documents` (the prepared ones) are there: a file's own before() hooks
 * would not wait for them, as the root's hooks do not wait for each other.
 */
export function libraryHost(name, started = () => {}, { env = {} } = {}) {
  const work = mkdtempSync(path.join(tmpdir(), `tervalon-host-${name}-`));
  const library = { work, shelf: path.join(work, 'Documents'), host: null, chooser: null, documents: null };
  before(async () => {
    library.documents = preparedDocuments();
    mkdirSync(library.shelf);
    library.chooser = makeFileChooser(path.join(work, 'chooser'));
    library.host = await startHost({ env: { ...library.chooser.env, ...env } });
    await library.host.waitForPage();
    await until('the empty library', () => library.host.execute('return !!document.querySelector(".empty-library");'), 60_000);
    await started(library);
  });
  after(async () => {
    await library.host?.closeWindow();
    await library.host?.stop();
    rmSync(work, { recursive: true, force: true });
  });
  return library;
}

/**
 * Runs `fn` (an async function, with `arg`, both as JSON) in the page after the
 * bundled map `script`, which is added only when window.tervalonMap is missing.
 */
export async function runInPage(host, script, fn, arg) {
  return host.runWithScript(script, 'tervalonMap', fn, arg);
}

/**
 * The helpers read the host through `current` each time they run, as the test
 * files start it in before(). `timeoutMs`: how long `until` waits by default;
 * when it gives up it says what the page showed.
 */
export function libraryFlows(current, { timeoutMs }) {
  async function until(what, check, ms = timeoutMs) {
    const end = Date.now() + ms;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > end) {
        const shown = await current().execute('return document.body.innerText;');
        throw new Error(`${what} did not happen: ${shown}\n--- the host said:\n${current().output.stderr()}`);
      }
      await sleep(100);
    }
  }

  /** Tells the dialog what to do, presses "Add book" and waits until the dialog has been answered. */
  async function addBook(chooser, answer) {
    chooser.answer(answer);
    const seen = chooser.reports().length;
    await current().watchNotices();
    const clicked = await current().execute(
      `const button = document.querySelector('.sidebar-nav button[aria-label="Add book"]');
       if (!button || button.disabled) return false;
       button.click();
       return true;`,
    );
    assert.equal(clicked, true, 'the Add book button is there and enabled');
    return chooser.nextReport(seen);
  }

  async function noticeShows(text) {
    try {
      await current().noticeShows(text, timeoutMs);
    } catch (error) {
      const shown = await current().execute('return document.body.innerText;');
      throw new Error(`${error.message}: ${shown}\n--- the host said:\n${current().output.stderr()}`);
    }
  }

  const importEnded = () => until('the end of the import', () => current().execute(
    'const button = document.querySelector(\'.sidebar-nav button[aria-label="Add book"]\'); return !!button && !button.disabled;',
  ));

  /** Presses "Return home" once the book's workspace shows it, and waits for the library. */
  async function returnHome() {
    await until('the Return home button', () =>
      current().execute(
        `const button = document.querySelector('.map-floating-toolbar button[aria-label="Return home"]');
         if (button) button.click();
         return !!button;`,
      ),
    );
    await until('the library', () => current().execute('return !!document.querySelector(".app-library");'));
  }

  /** The files in books/, none while the folder is not there yet. */
  const bookFiles = () => {
    try {
      return readdirSync(path.join(current().appData, 'books')).sort();
    } catch {
      return [];
    }
  };

  /** The rows of the books table, in the order storage gives them. */
  async function storedBooks() {
    const answer = await current().invoke('local_storage', { action: 'list', args: { table: 'books' } });
    assert.equal(answer.ok, true, answer.error);
    return answer.value;
  }

  return { until, addBook, noticeShows, importEnded, returnHome, bookFiles, storedBooks };
}
