// Debian's Chromium, headless, with a fresh profile and no traffic of its own.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const launchOptions = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};

// The interface's service worker copies the whole build (some 67 MB, fonts
// mostly) into the cache of every fresh profile, as each launch here is: some
// 6 s of a core per launch, which nothing but the worker's own test reads.
// That test asks for the worker with `serviceWorkers: 'allow'`.
const contextDefaults = { serviceWorkers: 'block' };

// Pages of real documents take their time on a busy two-core machine: every
// wait gets two minutes before it counts as a failure.
const patience = 120_000;

export async function launchChromium(options = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'tervalon-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, { ...launchOptions, ...contextDefaults, ...options });
  context.setDefaultTimeout(patience);
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

/**
 * One Chromium for a file whose cases each want a browser of their own:
 * `newContext` gives a fresh profile, kept in memory, whose pages run in
 * processes of their own (a profile never shares one with another), for a
 * fraction of a launch's time.
 */
export async function launchSharedChromium() {
  const browser = await chromium.launch(launchOptions);
  return {
    async newContext(options = {}) {
      const context = await browser.newContext({ ...contextDefaults, ...options });
      context.setDefaultTimeout(patience);
      return context;
    },
    close: () => browser.close(),
  };
}

/**
 * What `promise` settles with, or a failure that says what was waited for
 * once `ms` have passed: a page's own evaluation waits without a bound.
 */
export function within(what, promise, ms = patience) {
  let timer;
  const bound = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms / 1000} s waiting for ${what}`)), ms);
  });
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer));
}

/**
 * Waits until `page`'s service worker is active, with what it keeps for
 * offline use stored. A context that blocks workers (launchChromium's
 * default) never gets there, and says so within the bound.
 */
export function serviceWorkerReady(page, ms = patience) {
  return within(
    'the service worker to become ready (a context launched with serviceWorkers: "block" never has one)',
    page.evaluate(() => navigator.serviceWorker.ready.then(() => true)),
    ms,
  );
}

/**
 * Runs a bundle's script (bundleUiModules) in `page`: the app's page admits no
 * inline script by its content policy; the browser's own evaluation is not
 * subject to it.
 */
export async function runPageScript(page, script) {
  await page.evaluate(`${script}\n;undefined`);
}

/** Drags with the mouse, as the reader does: press at `from`, move in steps by way of the middle to `to`, let go. */
export async function mouseDrag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}
