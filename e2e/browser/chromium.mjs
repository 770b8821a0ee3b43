// Debian's Chromium, headless, with a fresh profile and no traffic of its own.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export async function launchChromium(options = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'tervalon-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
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
    ...options,
  });
  // Pages of real documents take their time on a busy two-core machine: every
  // wait gets two minutes before it counts as a failure.
  context.setDefaultTimeout(120_000);
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

/**
 * Runs a bundle's script (bundleUiModules) in `page`: the app's page admits no
 * inline script by its content policy; the browser's own evaluation is not
 * subject to it.
 */
export async function runPageScript(page, script) {
  await page.evaluate(`${script}\n;undefined`);
}
