// The screens in the real host over the native store: the library written
// through the store client shows its cards, search filters them, rename and
// delete reach tervalon.sqlite and the book files and survive a reload, and the
// screens are shot at the window's default and minimum sizes in both directions.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { sampleBooks, writeSampleLibrary } from '../browser/sample-library.mjs';
import { hostBinary, startHost } from './harness.mjs';
import { preparedBundle } from '../prepared.mjs';

const enter = '\uE007';
const clearKey = '\uE00C';

let host;

async function until(what, check, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const cardTitles = () =>
  host.execute("return [...document.querySelectorAll('.book-card .book-info strong')].map((title) => title.textContent);");


const setWindowSize = (width, height) => host.request('POST', `${host.sessionRoute}/window/rect`, { width, height });
const reload = () => host.request('POST', `${host.sessionRoute}/refresh`, {});
const bookFiles = () => readdirSync(host.appData, { recursive: true }).filter((path) => String(path).endsWith('.bin'));
const shoot = (name) => host.screenshot(`screens/${name}.png`);

const clickButtonNamed = (name) => host.clickButton(name);

before(async () => {
  assert.ok(existsSync(hostBinary), `the host executable is missing: ${hostBinary}`);
  const [started, storeScript] = await Promise.all([startHost(), preparedBundle('changeLog')]);
  host = started;
  await host.waitForPage();
  await until('the application', () => host.execute("return document.querySelector('.app') !== null;"));
  await host.runWithScript(storeScript, 'tervalonStore', writeSampleLibrary, sampleBooks());
});

after(async () => {
  await host?.stop();
});

test('the native library shows, searches, renames and deletes, and keeps the changes', async () => {
  await setWindowSize(1280, 800);
  await reload();
  await until('the cards', async () => (await cardTitles()).length === 4);
  assert.deepEqual(await cardTitles(), [
    'Field Guide to Ferns',
    'A Short History of Paper Maps That Outgrew Their Title',
    'Rivers and Their Towns',
    'The Garden Notebook',
  ]);
  // Inside the host the content lives in book files, one per book.
  assert.equal(bookFiles().length, 4);
  await shoot('host-library-1280x800-en');

  const search = await host.element('input[type="search"]');
  await host.typeInElement(search, 'garden');
  await until('the search result', async () => (await cardTitles()).length === 1);
  assert.deepEqual(await cardTitles(), ['The Garden Notebook']);
  await host.typeInElement(search, clearKey);
  await until('every card again', async () => (await cardTitles()).length === 4);

  await clickButtonNamed('More actions for Rivers and Their Towns');
  await clickButtonNamed('Rename book');
  const field = await until('the rename prompt', () => host.element('#app-dialog-title ~ form input').catch(() => null));
  await host.replaceText(field, `Rivers, Bridges and Towns${enter}`);
  await until('the new title', async () => (await cardTitles()).includes('Rivers, Bridges and Towns'));

  await clickButtonNamed('More actions for The Garden Notebook');
  await clickButtonNamed('Delete book');
  await until('the confirmation', () => host.execute("return document.querySelector('#app-dialog-title') !== null;"));
  await shoot('host-delete-confirm-1280x800-en');
  await host.watchNotices();
  await clickButtonNamed('Confirm');
  await host.noticeShows('Book deleted.');
  await shoot('host-after-delete-1280x800-en');

  await reload();
  await until('the cards after reload', async () => (await cardTitles()).length === 3);
  assert.deepEqual(await cardTitles(), [
    'Rivers, Bridges and Towns',
    'Field Guide to Ferns',
    'A Short History of Paper Maps That Outgrew Their Title',
  ]);
  assert.equal(bookFiles().length, 3);

  await setWindowSize(780, 560);
  await shoot('host-library-780x560-en');
  await host.execute(
    "const select = document.querySelector('.language-switcher select'); select.value = 'ar'; select.dispatchEvent(new Event('change', { bubbles: true }));",
  );
  assert.equal(await host.execute('return document.documentElement.dir;'), 'rtl');
  await shoot('host-library-780x560-ar');
  await setWindowSize(1280, 800);
  await shoot('host-library-1280x800-ar');
});
