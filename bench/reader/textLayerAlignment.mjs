// How far the text layer lies from the glyphs it stands for, line by line, in
// the real host or in the browser build in Chromium: pages of Debian's manuals
// of different typesetting imported as a reader imports them, each shown as
// the single page at 100 % and 150 %, and every line of its text layer set
// against the ink of the page's canvas (e2e/browser/glyph-ink.mjs). A
// selection starts where the layer says a word starts, and an excerpt's mark
// lies where the layer puts its words: an edge off by more than 2 px shows.
//
//   [ZOOMS=100,150] bash bench/builtHostXvfb.sh bench/reader/textLayerAlignment.mjs host|chromium [FOLDER]
//
// FOLDER (a temporary one by default) holds the host's file dialog's answers.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { glyphInk } from '../../e2e/browser/glyph-ink.mjs';
import { singlePage } from '../../e2e/browser/excerpt-page.mjs';
import { launchWithPage, openEmptyLibrary } from '../../e2e/browser/library-page.mjs';
import { serveFolder } from '../../e2e/browser/static-server.mjs';
import { makeFileChooser } from '../../e2e/host/file-chooser.mjs';
import { startHost } from '../../e2e/host/harness.mjs';

const engine = process.argv[2];
if (!['host', 'chromium'].includes(engine)) {
  console.error('usage: textLayerAlignment.mjs host|chromium [FOLDER]');
  process.exit(2);
}
const folder = process.argv[3] ? path.resolve(process.argv[3]) : mkdtempSync(path.join(os.tmpdir(), 'alignment-'));
const dist = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Texinfo in Computer Modern (r-doc-pdf), pLaTeX in Japanese
// (texlive-lang-japanese), and LaTeX with drawings (texlive-pictures-doc).
// Each page with a phrase of its text, which says that the page shown is that one.
const manuals = [
  { title: 'R-intro', file: '/usr/share/doc/r-doc-pdf/manual/R-intro.pdf', pages: [[100, 'Turn off command-line editing']] },
  { title: 'R-exts', file: '/usr/share/doc/r-doc-pdf/manual/R-exts.pdf', pages: [[30, 'AC_CHECK_LIB']] },
  { title: 'platex', file: '/usr/share/doc/texlive-doc/platex/base/platex.pdf', pages: [[4, 'pldefs.ltx']] },
  { title: 'pgfmanual', file: '/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf', pages: [[40, 'specifying coordinates']] },
];
// ZOOMS (percentages, comma-separated) measures at others.
const zooms = (process.env.ZOOMS ?? '100,150').split(',').map(Number);
const alignedPx = 2;

async function pollUntil(what, read, limitMs = 300_000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await read();
    if (value) return value;
    if (Date.now() > end) throw new Error(`no ${what} after ${limitMs} ms`);
    await sleep(100);
  }
}

async function hostEngine() {
  const chooser = makeFileChooser(path.join(folder, `chooser-${process.pid}`));
  const host = await startHost({ env: chooser.env });
  await host.waitForPage();
  return {
    run: (fn, arg) => host.execute(`return (${fn})(arguments[0]);`, [arg]),
    async importBook(file) {
      chooser.answer([`pick ${file}`]);
      await host.execute("document.querySelector('.sidebar-nav button[aria-label=\"Add book\"]').click();");
    },
    async close() {
      await host.closeWindow().catch(() => {});
      await host.stop();
    },
  };
}

async function chromiumEngine() {
  const site = await serveFolder(dist);
  const { browser, page } = await launchWithPage({ viewport: { width: 1280, height: 900 } });
  await openEmptyLibrary(page, site.origin);
  return {
    run: (fn, arg) => page.evaluate(`(${fn})(${JSON.stringify(arg)})`),
    importBook: (file) => page.locator('input[type=file]').setInputFiles(file),
    async close() {
      await browser.close();
      await site.close();
    },
  };
}

// Runs in the page: types `value` into the reader's field `field`, as a reader would, and leaves it.
function typeInto({ field, value }) {
  const input = document.querySelector(field);
  if (!input) return false;
  input.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  input.blur();
  return true;
}

// Runs in the page: a key for what the single page shows once drawn with `phrase` in its text, or null.
function shownPage({ selector, phrase = '' }) {
  const page = document.querySelector(selector);
  const canvas = page?.querySelector('.pdf-canvas canvas');
  if (!canvas || page.querySelector('.pdf-page-drawing') || !page.querySelector('.textLayer')?.textContent.includes(phrase)) return null;
  return `${document.querySelector('.reader-page-input')?.value} ${canvas.width}x${canvas.height} ${document.querySelector('.reader-zoom-input')?.value}`;
}

/** Waits until the single page shows `page` (with `phrase`) at `zoom` and has kept the same canvas for a second. */
async function settled(opened, [page, phrase], zoom) {
  let last = null;
  let since = Date.now();
  return pollUntil(`page ${page} at ${zoom} %`, async () => {
    const now = await opened.run(shownPage, { selector: singlePage, phrase });
    if (now !== last) {
      last = now;
      since = Date.now();
    }
    return now?.startsWith(`${page} `) && now.endsWith(` ${zoom}%`) && Date.now() - since > 1000 ? now : null;
  });
}

async function measureManual(opened, manual) {
  await opened.importBook(manual.file);
  await pollUntil(`${manual.title} open`, () => opened.run(shownPage, { selector: singlePage }));
  const results = [];
  for (const shown of manual.pages) {
    const [page] = shown;
    for (const zoom of zooms) {
      await opened.run(typeInto, { field: '.reader-page-input', value: String(page) });
      await opened.run(typeInto, { field: '.reader-zoom-input', value: `${zoom}%` });
      await settled(opened, shown, zoom);
      const lines = await opened.run(glyphInk, { selector: singlePage });
      results.push({ page, zoom, lines });
    }
  }
  await opened.run(() => {
    document.querySelector('.map-floating-toolbar button').click();
    return true;
  });
  await pollUntil('the library', () => opened.run(() => document.querySelector('.book-card') !== null));
  return results;
}

const worst = (lines, side) => lines.reduce((most, line) => (Math.abs(line[side] ?? 0) > Math.abs(most) ? line[side] : most), 0);
const px = (value) => `${value >= 0 ? '+' : ''}${value.toFixed(1)}`;

const opened = engine === 'host' ? await hostEngine() : await chromiumEngine();
const started = new Date();
const rows = [];
try {
  for (const manual of manuals) {
    if (!existsSync(manual.file)) {
      rows.push(`${manual.title}: not installed (${manual.file})`);
      continue;
    }
    for (const { page, zoom, lines } of await measureManual(opened, manual)) {
      const left = worst(lines, 'left');
      const right = worst(lines, 'right');
      const off = lines.filter((line) => Math.max(Math.abs(line.left ?? 0), Math.abs(line.right ?? 0)) > alignedPx);
      rows.push(
        `| ${manual.title} p. ${page} | ${zoom} % | ${lines.length} | ${px(left)} | ${px(right)} | ${off.length} |`,
      );
      if (process.env.BENCH_TRACE) {
        for (const line of off) process.stderr.write(`  ${manual.title} ${zoom}%: ${px(line.left ?? 0)} ${px(line.right ?? 0)} ${line.text.slice(0, 60)}\n`);
      }
    }
  }
} finally {
  await opened.close();
  if (!process.argv[3]) rmSync(folder, { recursive: true, force: true });
}
console.log(`${engine === 'host' ? 'the host' : 'Chromium'}, from ${started.toISOString().slice(0, 16)}Z (px; the layer's edge less the ink's):`);
console.log('| page | zoom | lines | worst left | worst right | lines over 2 px |');
console.log('|---|---|---|---|---|---|');
for (const row of rows) console.log(row);
