// Times opening a large EPUB to its first page in the real host and in
// Foliate (Debian's reader on the same engine and the same web view), in the
// same run, on the same virtual screen. Both are timed the same way: from the
// action that opens the book to the first picture of the screen that already
// shows what it shows once everything has stopped moving (the first page
// drawn, no spinner turning). In the host the action is the click on the
// book's card in the library (the book was added before, untimed); in
// Foliate it is the command `foliate BOOK` handed to a Foliate that is
// already running (its library window open), and once more with Foliate
// started by that command.
//
//   node open-first-page.mjs BOOK.epub WORK-FOLDER RUNS
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';
import { settledAfter, watchScreen } from './screenWatch.mjs';

const [book, work, runsText] = process.argv.slice(2);
if (!book || !work) throw new Error('usage: open-first-page.mjs BOOK.epub WORK-FOLDER [RUNS]');
const runs = Number(runsText ?? 3);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const quietMs = 4000;
const limitMs = 300_000;

/** Waits until the screen has not changed for `quietMs` after `start`; the time to the settled screen. */
async function settle(watch, start) {
  for (;;) {
    const last = watch.frames.at(-1)?.at ?? 0;
    const now = Date.now();
    if (now - start > limitMs) throw new Error('the screen never settled');
    if (now - Math.max(last, start) > quietMs && now - start > quietMs) return settledAfter(watch.frames, start, now);
    await sleep(200);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function host(watch) {
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const app = await startHost({ env: chooser.env });
  const shows = (selector) => app.execute('return !!document.querySelector(arguments[0]);', [selector]);
  const waitFor = (selector) => until(`${selector} to show`, () => shows(selector), limitMs);
  const home = async () => {
    await app.execute('document.querySelector(\'.map-floating-toolbar button[aria-label="Return home"]\').click();');
    await waitFor('.app-library');
  };
  try {
    await app.waitForPage();
    await waitFor('.empty-library');
    chooser.answer([`pick ${book}`]);
    await app.execute(`document.querySelector('.sidebar-nav button[aria-label="Add book"]').click();`);
    await waitFor('.epub-region-overlay');
    await home();
    await sleep(6000);
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const start = Date.now();
      await app.execute("document.querySelector('.book-card .book-open').click();");
      times.push(await settle(watch, start));
      await home();
      await sleep(3000);
    }
    return times;
  } finally {
    await app.closeWindow().catch(() => {});
    await app.stop();
  }
}

function foliateProcess(args, home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    GSETTINGS_BACKEND: 'memory',
    NO_AT_BRIDGE: '1',
  };
  return spawn('foliate', args, { env, stdio: 'ignore' });
}

async function foliate(watch, running) {
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const home = path.join(work, `foliate-${running ? 'running' : 'started'}-${run}`);
    mkdirSync(home, { recursive: true });
    let primary = null;
    if (running) {
      primary = foliateProcess([], home);
      await sleep(8000);
    }
    const start = Date.now();
    const opener = foliateProcess([book], home);
    times.push(await settle(watch, start));
    for (const child of [opener, primary]) if (child && child.exitCode === null) child.kill('SIGTERM');
    await sleep(3000);
  }
  return times;
}

const watch = watchScreen();
try {
  const ours = await host(watch);
  const running = await foliate(watch, true);
  const started = await foliate(watch, false);
  const line = (name, times) =>
    console.log(`${name.padEnd(44)} median ${median(times)} ms   runs ${times.join(', ')} ms`);
  console.log(`opening ${path.basename(book)} to its first page, ${runs} runs each`);
  line('host: card clicked in the library', ours);
  line('Foliate: `foliate BOOK` to a running Foliate', running);
  line('Foliate: started by `foliate BOOK`', started);
  const ratio = median(ours) / median(running);
  console.log(`host / Foliate (running): ${ratio.toFixed(4)} ${ratio <= 1 ? '(no slower)' : '(slower)'}`);
} finally {
  await watch.stop();
}
