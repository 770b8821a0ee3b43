// What the benchmarks that start the app afresh each round share: a host on a
// copy of a library seeded once, and Chromium on a profile folder.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHost, until } from '../../e2e/host/harness.mjs';

const { chromium } = createRequire(new URL('../../e2e/package.json', import.meta.url))('playwright-core');
/** Removes a folder that a host or Chromium has just let go of (their helpers may still be writing to it). */
export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}

/**
 * Starts the host on a copy of the home folder `seeded`, once its library
 * shows its books; `stop` ends it and removes the copy.
 */
export async function hostOnCopy(seeded, prefix) {
  const home = mkdtempSync(path.join(tmpdir(), prefix));
  cpSync(seeded, home, { recursive: true });
  const host = await startHost({ home });
  const stop = async () => {
    await host.stop();
    removeFolder(home);
  };
  try {
    await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
    await host.waitForPage();
    await until('the library to show its books', () => host.execute("return document.querySelector('.book-card') !== null;"), 120_000);
  } catch (error) {
    await stop();
    throw error;
  }
  return { host, stop };
}

/** Chromium with its profile in `profile`, as the browser build's reader has it. */
export function launchProfile(profile) {
  return chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    // The library's books are written by a script added to the page, which the interface's content policy forbids.
    bypassCSP: true,
    viewport: { width: 1280, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

/**
 * Chromium on a copy of the profile folder `seeded`, its tab at the browser
 * build served at `origin` once the library shows its books; `stop` closes it
 * and removes the copy.
 */
export async function chromiumOnCopy(seeded, prefix, origin) {
  const profile = mkdtempSync(path.join(tmpdir(), prefix));
  cpSync(seeded, profile, { recursive: true });
  const browser = await launchProfile(profile);
  const stop = async () => {
    await browser.close();
    removeFolder(profile);
  };
  try {
    const tab = browser.pages()[0] ?? (await browser.newPage());
    await tab.goto(`${origin}/index.html`);
    await tab.locator('.book-card').first().waitFor({ timeout: 120_000 });
    return { tab, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
