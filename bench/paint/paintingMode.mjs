// One painting mode of the web view (the WEBKIT_* variables of the
// environment it runs in; none: the host's own choice), in a bare WebKitGTK
// window (bench/start/bare_window.c) and in the real host:
//
// screenshot: whether WebDriver's screenshot answers (within 20 s) and how
//   fast, the bare window's trivial page at rest, and the host's library at
//   rest and its PDF reader at rest on the 1,000-page PDF of the reader
//   benchmarks.
// scroll: the reader's continuous list moved by 40 px each animation frame for
//   `frames` frames (first argument, default 600): the median and the 95th
//   percentile of the frame times on the page's clock, the longest, and the
//   CPU time of the host process and of its web process over the scroll (on a
//   busy machine the CPU tells the work apart from the waiting), then the web
//   process's memory.
//
//   bash bench/paint/run.sh [FRAMES]   (every mode, one after the other)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';
import { addLibraryBook, cutSource, openReader, webProcessCpuSeconds, webProcessMemory } from '../reader/libraryBook.mjs';

const frames = Number(process.argv[2] ?? 600);
const bareBinary = path.resolve(process.argv[3] ?? new URL('../../build/bench/bare-window', import.meta.url).pathname);
const variables = ['WEBKIT_DISABLE_COMPOSITING_MODE', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING'];
const bookId = '00000000-0000-4000-8000-0000000019d1';

const percentile = (values, share) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];

/** CPU seconds of one process so far (its own threads, not its children). */
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

/** How long WebDriver's screenshot of `host` took, or why there was none. */
async function screenshot(host) {
  await host.settle();
  const start = performance.now();
  try {
    await host.request('GET', `${host.sessionRoute}/screenshot`, undefined, AbortSignal.timeout(20_000));
    return `answered in ${(performance.now() - start).toFixed(0)} ms`;
  } catch (error) {
    return error.name === 'TimeoutError' ? 'no answer within 20 s' : `failed: ${error.message.split('\n')[0]}`;
  }
}

/** Runs in the page: the continuous list scrolled by 40 px a frame; the frame times. */
async function scrollByFrames(count) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  [...document.querySelectorAll('.reader-toolbar button')].find((button) => button.title === 'Horizontal paging').click();
  while (!document.querySelector('.continuous-page-slot[data-pdf-page-number="1"] .textLayer span')) await frame();
  const scroll = document.querySelector('.pdf-scroll');
  const times = [];
  let previous = await frame();
  for (let index = 0; index < count; index += 1) {
    scroll.scrollTop += 40;
    const now = await frame();
    times.push(now - previous);
    previous = now;
  }
  return times;
}

const mode = variables.map((name) => `${name}=${process.env[name] ?? 'unset'}`).join(' ');
console.log(`mode: ${mode}`);

const bare = await startHost({ env: { TERVALON_HOST_BINARY: bareBinary } });
try {
  await until('the bare page', () => bare.execute("return document.readyState === 'complete';"));
  console.log(`bare window, page at rest: screenshot ${await screenshot(bare)}`);
} finally {
  await bare.stop();
}

const work = mkdtempSync(path.join(tmpdir(), 'tervalon-painting-mode-'));
const source = cutSource(work);
const storeScript = await bundleUiModules('tervalonReaderStore', readerBundleModules);
const host = await startHost();
const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
try {
  // Writing the book's bytes through the page takes its time on a busy machine.
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
  await addLibraryBook(host, inPage, { bookId, title: 'LaTeX2e sources', source });
  console.log(`library at rest: screenshot ${await screenshot(host)}`);
  await host.awaitInPage('page 1 of the book to show', openReader, 'LaTeX2e sources');
  console.log(`reader at rest: screenshot ${await screenshot(host)}`);

  const hostPid = host.processId();
  const before = { host: cpuSeconds(hostPid), web: webProcessCpuSeconds(hostPid) };
  const times = await host.awaitInPage(`${frames} frames of scrolling`, scrollByFrames, frames, 600_000);
  const cpu = { host: cpuSeconds(hostPid) - before.host, web: webProcessCpuSeconds(hostPid) - before.web };
  const { rss, pss } = webProcessMemory(hostPid);
  console.log(
    `scroll of ${frames} frames: median ${percentile(times, 0.5).toFixed(1)} ms, 95th ${percentile(times, 0.95).toFixed(1)} ms, ` +
      `longest ${Math.max(...times).toFixed(0)} ms; CPU ${cpu.host.toFixed(1)} s host, ${cpu.web.toFixed(1)} s web process; ` +
      `web process ${rss.toFixed(0)} MiB resident, ${pss.toFixed(0)} MiB proportional`,
  );
} finally {
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
