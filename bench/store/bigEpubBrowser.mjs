// The browser build's page while the 500 MB EPUB of bigEpub.mjs is added
// through the library's file input until its first page shows, closed,
// opened again from its card and closed again, in Debian's Chromium. Two
// seconds after each close, once the reader's closing has ended, the page's
// script heap is collected (twice, through the DevTools protocol) and what
// its script engine still holds is read (its heap, and the bytes behind its
// array buffers); then its renderer's resident memory is read every second
// for BENCH_CLOSED_WINDOW_S seconds (15 unless set; 15 s at the empty
// library) and the least kept, with when it first fell within the goal.
// Goal: the renderer within 100 MiB of the empty library after each close.
//
//   node bigEpubBrowser.mjs WORK_FOLDER [PICTURE_MB]
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { returnHome } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { shownWords } from '../../e2e/fixtures/epub-page.mjs';
import { bigEpubFirstWords, bigEpubPictures, writeBigEpub } from './bigEpubFile.mjs';
import { closedWindow, describeWindow } from './closedWindow.mjs';

const { chromium } = createRequire(new URL('../../e2e/package.json', import.meta.url))('playwright-core');

const [work, pictureArg] = process.argv.slice(2);
if (!work) throw new Error('usage: bigEpubBrowser.mjs WORK_FOLDER [PICTURE_MB]');
const pictureBytes = Number(pictureArg ?? 50) * 1000 * 1000;
const dist = process.env.TERVALON_UI_DIST ?? fileURLToPath(new URL('../../ui/dist', import.meta.url));
const MiB = 1024 * 1024;
const mb = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The processes under `pid`, its own children first. */
function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const found = [];
  for (let level = [pid]; level.length > 0; ) {
    level = [...parents].filter(([, parent]) => level.includes(parent)).map(([child]) => child);
    found.push(...level);
  }
  return found;
}

function resident(pid) {
  try {
    return Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

const isRenderer = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
  } catch {
    return false;
  }
};

mkdirSync(work, { recursive: true });
const picked = path.join(work, 'Atlas.epub');
const size = writeBigEpub(picked, pictureBytes);
const site = await serveFolder(dist);
// A profile on disk, as a reader's: an incognito one keeps the library's store in the renderer's memory.
const browser = await chromium.launchPersistentContext(path.join(work, 'profile'), {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = browser.pages()[0] ?? (await browser.newPage());
  page.on('crash', () => console.log('the page crashed'));
  page.setDefaultTimeout(600_000);
  await page.goto(`${site.origin}/`);
  await page.locator('.empty-library').waitFor();
  const cdp = await browser.newCDPSession(page);
  await cdp.send('HeapProfiler.enable');
  // The page's renderer is the one of the browser's renderers (this process started it) that holds the most.
  const rendererResident = () => Math.max(0, ...descendants(process.pid).filter(isRenderer).map(resident));

  /** What the page holds once its script heap is collected: its renderer over the window (against `empty`, or 15 s at the empty library), and its script engine's own figures. */
  const settled = async (empty) => {
    // The reader's closing ends a moment after the library shows (its effects, the library's listing).
    await sleep(2000);
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = await cdp.send('Runtime.getHeapUsage');
    const seen = await closedWindow(rendererResident, empty?.resident ?? Infinity, empty ? {} : { seconds: 15 });
    return { resident: seen.least, window: seen, heap: heap.usedSize, buffers: heap.backingStorageSize ?? 0 };
  };
  const describe = (seen) => `renderer ${mb(seen.resident)}, script heap ${mb(seen.heap)}, array buffers ${mb(seen.buffers)}`;
  const firstPageShows = async () => {
    const end = Date.now() + 600_000;
    while (!(await page.evaluate(`(${shownWords})()`)).includes(bigEpubFirstWords)) {
      if (Date.now() > end) throw new Error(`the first page did not show: ${await page.evaluate(`(${shownWords})()`)}`);
      await sleep(250);
    }
  };

  console.log(`book: ${(size / 1e6).toFixed(0)} MB (${mb(size)}), ${bigEpubPictures} pictures of ${(pictureBytes / 1e6).toFixed(0)} MB; load ${(await import('node:os')).loadavg()[0].toFixed(1)}`);
  const empty = await settled();
  console.log(`empty library: ${describe(empty)}`);
  const steps = [
    ['added through the file input', () => page.locator('input[type=file]').setInputFiles(picked)],
    ['opened again from its card', () => page.locator('.book-card .book-open').first().click()],
  ];
  for (const [what, open] of steps) {
    const started = Date.now();
    await open();
    await firstPageShows();
    const firstPageSeconds = (Date.now() - started) / 1000;
    const shown = rendererResident();
    await returnHome(page);
    const closed = await settled(empty);
    console.log(
      `${what}, first page in ${firstPageSeconds.toFixed(1)} s (renderer then ${mb(shown)}), then closed: ${describe(closed)}; ` +
        `${mb(closed.resident - empty.resident)} over the empty library (goal within 100 MiB); ${describeWindow(closed.window, empty.resident)}`,
    );
  }
} finally {
  await browser.close();
  await site.close?.();
}
