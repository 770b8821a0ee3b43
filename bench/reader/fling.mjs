// Flings through the PDF reader's continuous list in the real host, on the
// same 1,000-page PDF as firstPage.mjs (cut by qpdf from Debian's
// source2e.pdf): how long after the end of a fling every page in view is
// drawn (its canvas and its text laid).
//
// A fling is the list's scroll position moved every animation frame with a
// speed that decays as a kinetic wheel or touchpad scroll does, so the list
// sees what it sees of a real one: one scroll event a frame, tens of pages
// passing through its window. Each fling starts from a settled list (the
// pages around the view drawn), alternating long flings down with shorter
// ones back up. The figure is the median over the flings, with the least
// and the most. Beside it, the CPU time the web process used over all the
// flings, which a busy machine changes less than the times it takes.
//
//   bash bench/builtHostXvfb.sh bench/reader/fling.mjs [flings] [pages per fling]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readerBundleModules } from '../../e2e/browser/reader-sample.mjs';
import { bundleUiModules } from '../../e2e/browser/store-bundle.mjs';
import { startHost } from '../../e2e/host/harness.mjs';
import { addLibraryBook, cutSource, pageCount, webProcessCpuSeconds } from './libraryBook.mjs';

const flings = Number(process.argv[2] ?? 9);
const pagesPerFling = Number(process.argv[3] ?? 40);
const work = mkdtempSync(path.join(tmpdir(), 'tervalon-fling-bench-'));
const source = cutSource(work);
const bookId = '00000000-0000-4000-8000-0000000017b1';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Runs in the page: switches to the continuous list and waits for its first page. */
async function continuousList() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  while (!document.querySelector('.reader-toolbar button[title="Horizontal paging"]')) await frame();
  document.querySelector('.reader-toolbar button[title="Horizontal paging"]').click();
  while (!document.querySelector('.continuous-page-slot[data-pdf-page-number="1"] .textLayer span')) await frame();
  return true;
}

/**
 * Runs in the page: one fling of about `pages` slots (negative: upwards), then
 * the time from its last step until every slot in view is drawn; then waits
 * until the pages around the view are drawn too (at most 10 s), so that the
 * next fling starts from a list at rest.
 */
async function fling({ pages, timeoutMs }) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const scroll = document.querySelector('.pdf-scroll.is-continuous');
  const slots = [...scroll.querySelectorAll('.continuous-page-slot')];
  const slotStep = slots[1].offsetTop - slots[0].offsetTop;
  const distance = pages * slotStep;
  // A kinetic scroll: the rest of the way falls by e every `decay` seconds,
  // whatever the frames take; it stops once slower than 300 px a second.
  const decay = 0.3;
  const from = scroll.scrollTop;
  const start = await frame();
  let longestFrame = 0;
  for (let previous = start; ; ) {
    const now = await frame();
    longestFrame = Math.max(longestFrame, now - previous);
    previous = now;
    const left = Math.exp(-(now - start) / 1000 / decay);
    const done = (Math.abs(distance) * left) / decay < 300;
    scroll.scrollTop = from + (done ? distance : distance * (1 - left));
    if (done) break;
  }
  const moved = scroll.scrollTop - from;
  const end = performance.now();
  const box = scroll.getBoundingClientRect();
  // The slots in view, found by halving: measuring all thousand each frame
  // would take from the page the time it needs to draw.
  const inView = () => {
    const below = (slot) => slot.getBoundingClientRect().bottom > box.top;
    let low = 0;
    let high = slots.length - 1;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (below(slots[middle])) high = middle;
      else low = middle + 1;
    }
    const shown = [];
    for (let index = low; index < slots.length && slots[index].getBoundingClientRect().top < box.bottom; index += 1) {
      shown.push(slots[index]);
    }
    return shown;
  };
  const drawn = (slot) => slot.querySelector('.pdf-page .textLayer span') !== null && slot.querySelector('canvas')?.width > 1;
  let ms = null;
  while (performance.now() - end < timeoutMs) {
    if (inView().every(drawn)) {
      ms = performance.now() - end;
      break;
    }
    await frame();
  }
  const visible = inView().map((slot) => Number(slot.dataset.pdfPageNumber));
  const restStart = performance.now();
  const around = () => [...scroll.querySelectorAll('.continuous-page-slot .pdf-page-reader')].map((reader) => reader.parentElement);
  while (performance.now() - restStart < 10_000 && !around().every(drawn)) await frame();
  return { ms, visible, moved: Math.round(moved / slotStep), longestFrame };
}

const storeScript = await bundleUiModules('tervalonReaderStore', readerBundleModules);
const host = await startHost();
const inPage = (fn, arg) => host.runWithScript(storeScript, 'tervalonReaderStore', fn, arg);
const run = (fn, arg) => host.awaitInPage(`the page's ${fn.name}`, fn, arg);

try {
  await host.request('POST', `${host.sessionRoute}/timeouts`, { script: 300_000 });
  await addLibraryBook(host, inPage, { bookId, title: 'LaTeX2e sources', source });
  await host.execute(
    "[...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes('LaTeX2e sources')).querySelector('.book-open').click();",
  );
  await run(continuousList);

  const timings = [];
  const missed = [];
  const cpuBefore = webProcessCpuSeconds(host.processId());
  for (let index = 0; index < flings; index += 1) {
    // Down by the whole fling, back up by half of it: the list walks down through the book.
    const pages = index % 2 === 0 ? pagesPerFling : -Math.round(pagesPerFling / 2);
    const result = await run(fling, { pages, timeoutMs: 30_000 });
    if (result.ms === null) missed.push(result.visible);
    else timings.push(result.ms);
    console.log(
      `fling ${index + 1}: ${result.moved} pages (longest frame ${result.longestFrame.toFixed(0)} ms), pages ${result.visible.join(', ')} drawn ` +
        `${result.ms === null ? 'not within 30 s' : `after ${result.ms.toFixed(0)} ms`}`,
    );
  }
  const cpu = webProcessCpuSeconds(host.processId()) - cpuBefore;
  const page = await host.execute("return document.querySelector('.reader-page-input').value;");
  console.log(`source2e.pdf cut to ${pageCount} pages; ${flings} flings of about ${pagesPerFling} pages, ending on page ${page}`);
  if (timings.length > 0) {
    console.log(
      `fling to every visible page drawn: median ${median(timings).toFixed(0)} ms, ` +
        `least ${Math.min(...timings).toFixed(0)} ms, most ${Math.max(...timings).toFixed(0)} ms (goal: under 300 ms)`,
    );
  }
  console.log(`web process CPU time over the flings: ${cpu.toFixed(1)} s`);
  if (missed.length > 0) {
    console.log(`not drawn within 30 s: ${missed.length} flings`);
    process.exitCode = 1;
  }
} finally {
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
