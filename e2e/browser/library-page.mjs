// The library in Chromium as the import tests drive it: the app opened on an
// empty library, a file handed to its file input as a reader picking it, a
// notice waited for, and the way back from a book.
import { launchChromium } from './chromium.mjs';

// Runs in every document the page opens, from its start: logs each text the
// notice line (.toast) shows. A notice shows for a few seconds, and a busy
// machine can spend longer than that between a test's action and its first look.
function logNotices() {
  const log = (window.__tervalonNotices = { id: Math.random().toString(36).slice(2), entries: [] });
  let shown = null;
  const look = () => {
    const now = document.querySelector('.toast')?.textContent ?? null;
    if (now && now !== shown) log.entries.push(now);
    shown = now;
  };
  new MutationObserver(look).observe(document, { childList: true, subtree: true, characterData: true });
}

/** Logs the notices of `page` and prints the errors it does not catch. */
export async function watchPage(page) {
  await page.addInitScript(logNotices);
  // An error the page did not catch is what a failed wait most often hides.
  page.on('pageerror', (error) => process.stderr.write(`page error: ${error.stack ?? error}\n`));
  return page;
}

/** Starts Chromium with `options` and gives it with its first page, whose notices are logged. */
export async function launchWithPage(options) {
  const browser = await launchChromium(options);
  const page = await watchPage(browser.context.pages()[0] ?? (await browser.context.newPage()));
  return { browser, page };
}

/** Opens the app served at `origin` and waits for its empty library. */
export async function openEmptyLibrary(page, origin) {
  await page.goto(`${origin}/`);
  await page.locator('.empty-library').waitFor();
}

/** Hands `buffer` to the library's file input as the file `name`. */
export const pickFile = (page, name, buffer) =>
  page.locator('input[type=file]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer });

// Per page: the document whose log was read last and how far it was matched,
// so that a notice awaited twice is two notices, not one seen twice.
const noticesMatched = new WeakMap();

/**
 * Waits up to `timeout` ms for a notice that holds `text`, shown since the
 * notice this page matched last. Polled from here: the page's content policy
 * refuses the evaluated code that in-page waiting would need.
 */
export async function noticeShows(page, text, timeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    // A page that navigates while it is polled (a reload the test asked for,
    // still settling) has no notice yet: ask the new document next time.
    const seen = await page.evaluate(
      ([text, matched]) => {
        const log = window.__tervalonNotices;
        if (!log) return null;
        const from = matched?.id === log.id ? matched.after : 0;
        const index = log.entries.findIndex((entry, at) => at >= from && entry.includes(text));
        return { id: log.id, index, entries: log.entries };
      },
      [text, noticesMatched.get(page) ?? null],
    ).catch((error) => {
      if (/Execution context was destroyed/.test(String(error))) return null;
      throw error;
    });
    if (seen && seen.index >= 0) {
      noticesMatched.set(page, { id: seen.id, after: seen.index + 1 });
      return;
    }
    if (Date.now() > deadline) {
      throw new Error(`the notice "${text}" did not show within ${timeout} ms; shown: ${JSON.stringify(seen?.entries ?? [])}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function returnHome(page) {
  await page.getByRole('button', { name: 'Return home' }).first().click();
  await page.locator('.app-library').waitFor().catch(async (error) => {
    // Which screen stayed (the book, another screen, or none at all) tells a
    // lost click from an interface that went away.
    const shown = await page.evaluate(() => document.getElementById('root')?.innerHTML.slice(0, 600) ?? 'no #root');
    throw new Error(`${error.message}\nthe page shows: ${shown}`);
  });
}
