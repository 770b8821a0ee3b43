// The library in Chromium as the import tests drive it: the app opened on an
// empty library, a file handed to its file input as a reader picking it, a
// notice waited for, and the way back from a book.
import { launchChromium } from './chromium.mjs';

/** Starts Chromium with `options` and gives it with its first page. */
export async function launchWithPage(options) {
  const browser = await launchChromium(options);
  return { browser, page: browser.context.pages()[0] ?? (await browser.context.newPage()) };
}

/** Opens the app served at `origin` and waits for its empty library. */
export async function openEmptyLibrary(page, origin) {
  await page.goto(`${origin}/`);
  await page.locator('.empty-library').waitFor();
}

/** Hands `buffer` to the library's file input as the file `name`. */
export const pickFile = (page, name, buffer) =>
  page.locator('input[type=file]').setInputFiles({ name, mimeType: 'application/octet-stream', buffer });

/** Waits up to `timeout` ms for a notice that holds `text`. */
export const noticeShows = (page, text, timeout) => page.locator('.toast', { hasText: text }).waitFor({ timeout });

export async function returnHome(page) {
  await page.getByRole('button', { name: 'Return home' }).first().click();
  await page.locator('.app-library').waitFor();
}
