// What the real host's web process holds while it imports a book package
// whose cover and card pictures are the case's: the package is picked in the
// GTK open dialog (answered by e2e/host/file-chooser.mjs), the book opens with
// its map, every picture on it is drawn or its placeholder shown, and the
// library shows the book's card with its cover. The web process's resident
// memory is sampled every 0.5 s from the empty library until the cover has
// settled, and its high-water mark is read at the end.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { hostWebProcesses, peakResident, residentNow, sampleResident } from '../../e2e/fixtures/process-memory.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';
import { shownSettled } from '../../e2e/host/huge-pictures-flow.mjs';
import { packageCards, picturesPackage } from '../../e2e/fixtures/pictures-package.mjs';

/**
 * The run with `shape` ({ cover, pictures }, as picturesPackage takes it).
 * { before, peak, highWater, samples, mapImages, placeholders, coverImages, plainCovers }.
 */
export async function hostPackageRun(shape) {
  const work = await mkdtemp(path.join(os.tmpdir(), 'tervalon-package-pictures-'));
  const chooser = makeFileChooser(path.join(work, 'chooser'));
  const picked = path.join(work, 'Pictures.tervalon');
  await writeFile(picked, picturesPackage(shape));
  let host;
  try {
    host = await startHost({ env: chooser.env });
    await host.waitForPage();
    await until('the empty library', () => host.execute("return !!document.querySelector('.empty-library');"), 60_000);

    const before = residentNow(hostWebProcesses());
    const sampler = sampleResident(hostWebProcesses, 500);
    chooser.answer([`pick ${picked}`]);
    const seen = chooser.reports().length;
    await host.watchNotices();
    await host.clickButton('Add book', '.sidebar-nav', { enabled: true });
    await chooser.nextReport(seen);
    await host.noticeShows('The book and reading work have been restored.', 120_000);
    await until('the map with its cards', () =>
      host.execute("return document.querySelectorAll('.react-flow__node').length === arguments[0];", [packageCards + 1]), 120_000);
    await until('the pictures of the map', () => host.execute(shownSettled), 120_000);
    const map = await host.execute(
      "return { images: document.querySelectorAll('.react-flow__node img').length, placeholders: document.querySelectorAll('.react-flow__node .canvas-card-image-withheld').length };",
    );
    await host.clickButton('Return home', '.map-floating-toolbar');
    await until('the library with the book', () => host.execute("return !!document.querySelector('.app-library .book-card');"), 60_000);
    await until('the cover', () => host.execute(shownSettled), 120_000);
    // A few more samples: decoding follows the drawing.
    const shown = sampler.count();
    await until('two more seconds of samples', () => sampler.count() >= shown + 4, 30_000);
    const { peak, samples } = sampler.stop();
    const highWater = peakResident(hostWebProcesses());
    const covers = await host.execute(
      "return { images: document.querySelectorAll('.book-card .book-cover-image img').length, plain: document.querySelectorAll('.book-card .book-cover-title').length };",
    );
    return { before, peak, highWater, samples, mapImages: map.images, placeholders: map.placeholders, coverImages: covers.images, plainCovers: covers.plain };
  } finally {
    await host?.closeWindow();
    await host?.stop();
    await rm(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}
