// The library's flows in the real host's page, for the test files that add
// books through the GTK open dialog (answered by file-chooser.mjs).
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Runs `fn` (an async function, with `arg`, both as JSON) in the page after the
 * bundled map `script`, which is added only when window.tervalonMap is missing.
 */
export async function runInPage(host, script, fn, arg) {
  const answer = await host.executeAsync(
    `const [code, fn, arg, done] = arguments;
     if (!window.tervalonMap) {
       const script = document.createElement('script');
       script.textContent = code;
       document.head.append(script);
     }
     (0, eval)('(' + fn + ')')(arg).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    [script, fn.toString(), arg ?? null],
  );
  assert.equal(answer.error, undefined);
  return answer.value;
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
      if (Date.now() > end) throw new Error(`${what} did not happen: ${await current().execute('return document.body.innerText;')}`);
      await sleep(100);
    }
  }

  /** Tells the dialog what to do, presses "Add book" and waits until the dialog has been answered. */
  async function addBook(chooser, answer) {
    chooser.answer(answer);
    const seen = chooser.reports().length;
    const clicked = await current().execute(
      `const button = document.querySelector('.sidebar-nav button[aria-label="Add book"]');
       if (!button || button.disabled) return false;
       button.click();
       return true;`,
    );
    assert.equal(clicked, true, 'the Add book button is there and enabled');
    return chooser.nextReport(seen);
  }

  const noticeShows = (text) =>
    until(`the notice "${text}"`, () =>
      current().execute('return [...document.querySelectorAll(".toast")].some((toast) => toast.textContent === arguments[0]);', [text]),
    );

  const importEnded = () => until('the end of the import', () => current().execute(
    'const button = document.querySelector(\'.sidebar-nav button[aria-label="Add book"]\'); return !!button && !button.disabled;',
  ));

  async function returnHome() {
    await current().execute('document.querySelector(\'.map-floating-toolbar button[aria-label="Return home"]\').click();');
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
