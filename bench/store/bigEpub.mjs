// The host's memory while a book of about 500 MB (an EPUB made here: three
// short chapters and ten pictures of 50 MB that the last chapter shows, all
// stored) is added through the GTK open dialog until its first page shows,
// opened again from its card, and exported as a package through the save
// dialog. The host's and the web processes' resident memory (VmRSS) and
// high-water marks (VmHWM) are read every half second; for each step the
// figures are the most resident while it ran and the high-water mark at its
// end. Goal: the host's high-water mark under 1 GiB throughout. Also the web
// process with the library shown after each close, read every second over
// BENCH_CLOSED_WINDOW_S seconds (15 unless set), against the empty library
// before the book was added (goal: within 100 MiB).
//
//   node bigEpub.mjs WORK_FOLDER [PICTURE_MB]
import { mkdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { shownWords } from '../../e2e/fixtures/epub-page.mjs';
import { hostWebProcesses } from '../../e2e/fixtures/process-memory.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { bigEpubFirstWords as firstWords, bigEpubPictures as pictures, writeBigEpub } from './bigEpubFile.mjs';
import { closedWindow, describeWindow } from './closedWindow.mjs';

const [work, pictureArg] = process.argv.slice(2);
if (!work) throw new Error('usage: bigEpub.mjs WORK_FOLDER [PICTURE_MB]');
const pictureBytes = Number(pictureArg ?? 50) * 1000 * 1000;
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function memory(pid) {
  let status = '';
  try {
    status = readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return { rss: 0, peak: 0 };
  }
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
  return { rss: kib('VmRSS') * 1024, peak: kib('VmHWM') * 1024 };
}

mkdirSync(work, { recursive: true });
const shelf = path.join(work, 'Documents');
const exports = path.join(work, 'Exports');
mkdirSync(shelf);
mkdirSync(exports);
const picked = path.join(shelf, 'Atlas.epub');
const size = writeBigEpub(picked, pictureBytes);
const chooser = makeFileChooser(path.join(work, 'chooser'));
// BENCH_COLLECT=1: before the closed book is measured, the page makes and
// drops 512 MiB of array buffers, which has WebKit's script engine collect
// (it offers a page no way to ask for a collection).
const collecting = process.env.BENCH_COLLECT === '1';
const host = await startHost({ env: chooser.env });
const mb = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;

/** Samples the host and its web processes every half second until stopped; the most resident of each and the high-water marks at the end. */
function sampling() {
  const most = { host: 0, web: 0 };
  const look = () => {
    most.host = Math.max(most.host, memory(hostPid).rss);
    most.web = Math.max(most.web, ...hostWebProcesses().map((pid) => memory(pid).rss), 0);
  };
  look();
  const timer = setInterval(look, 500);
  return () => {
    clearInterval(timer);
    look();
    const hostPeak = memory(hostPid).peak;
    if (hostPeak === 0) throw new Error(`the host ended: ${host.output.stderr().slice(-4000)}`);
    const web = hostWebProcesses().map((pid) => memory(pid).peak);
    return { ...most, hostPeak, webPeak: Math.max(0, ...web) };
  };
}

async function until(what, check, ms = 300_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not happen: ${await host.execute('return document.body.innerText;')}`);
    await sleep(250);
  }
}

/** Runs `step`, sampling meanwhile, and says what the processes held. */
async function measured(what, step) {
  const stop = sampling();
  const started = Date.now();
  const outcome = await step();
  const seen = stop();
  console.log(
    `${what} (${((Date.now() - started) / 1000).toFixed(1)} s${outcome ? `, ${outcome}` : ''}): host most resident ${mb(seen.host)}, ` +
      `high-water mark ${mb(seen.hostPeak)} (goal under 1024 MiB); web process most resident ${mb(seen.web)}, high-water mark ${mb(seen.webPeak)}`,
  );
}

const firstPageShows = (ms) =>
  until('the first page', async () => (await host.execute(`return (${shownWords})();`)).includes(firstWords), ms).catch(async (error) => {
    console.log(`the page shows: ${await host.execute(`return (${shownWords})();`)}`);
    throw error;
  });
const returnHome = async () => {
  await until('the Return home button', () =>
    host.execute(
      `const button = document.querySelector('.map-floating-toolbar button[aria-label="Return home"]');
       if (button) button.click();
       return !!button;`,
    ),
  );
  await until('the library', () => host.execute('return !!document.querySelector(".app-library");'));
};
const throughDialog = async (answer, open) => {
  chooser.answer(answer);
  const seen = chooser.reports().length;
  await open();
  return chooser.nextReport(seen, 900_000);
};

let hostPid;
try {
  await host.waitForPage();
  hostPid = host.processId();
  await until('the empty library', () => host.execute('return !!document.querySelector(".empty-library");'));
  console.log(`book: ${(size / 1e6).toFixed(0)} MB (${mb(size)}), ${pictures} pictures of ${(pictureBytes / 1e6).toFixed(0)} MB; load ${(await import('node:os')).loadavg()[0].toFixed(1)}`);
  const start = sampling()();
  console.log(`host at the empty library: resident ${mb(start.host)}, web process ${mb(start.web)}`);
  await host.watchNotices();

  await measured('added through the open dialog until its first page shows', async () => {
    const report = await throughDialog([`pick ${picked}`], () => host.press('.sidebar-nav button[aria-label="Add book"]'));
    if (report.outcome !== 'picked') throw new Error(`the open dialog: ${JSON.stringify(report)}`);
    await host.noticeShows('Added to your bookshelf. Start reading.', 900_000);
    await firstPageShows();
  });
  await returnHome();
  // The web process after each close, read every second over the window
  // (closedWindow.mjs), against the empty library.
  const webResident = () => Math.max(0, ...hostWebProcesses().map((pid) => memory(pid).rss));
  const afterClosing = async (what) => {
    if (collecting) await host.execute('let made = 0; for (let i = 0; i < 64; i += 1) made += new ArrayBuffer(8 * 1024 * 1024).byteLength; return made;');
    const seen = await closedWindow(webResident, start.web);
    console.log(`web process with the library shown ${what}, against ${mb(start.web)} at the empty library: ${describeWindow(seen, start.web)}`);
  };
  await afterClosing('after its first open and close');
  await measured('opened again from its card until its first page shows', async () => {
    // The library holds this one book.
    await until('the book\'s card', () =>
      host.execute(
        `const open = document.querySelector('.book-card .book-open');
         open?.click();
         return !!open;`,
      ),
    );
    await firstPageShows(300_000);
  });
  await returnHome();
  await afterClosing('after it was opened again and closed');
  await host.watchNotices();
  await measured('exported as a package through the save dialog', async () => {
    const report = await throughDialog([`save ${exports}`], async () => {
      const menu = await host.execute("return document.querySelector('.book-card [aria-label^=\"More actions for\"]')?.getAttribute('aria-label');");
      await host.clickButton(menu);
      await host.clickButton('Export book');
    });
    if (report.outcome !== 'picked') throw new Error(`the save dialog: ${JSON.stringify(report)}`);
    const shown = await until('the export notice', () =>
      host.execute("const text = document.querySelector('.toast')?.textContent ?? ''; return /export/i.test(text) && text;"));
    const written = path.join(exports, report.name);
    let bytes = 0;
    try {
      bytes = statSync(written).size;
    } catch {
      // Not written.
    }
    return `"${shown}", package ${mb(bytes)}`;
  });
} finally {
  await host.stop();
}
