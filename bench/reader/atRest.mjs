// What an open book costs while the reader leaves it alone, in the real host:
// the web process's share of one core over `seconds` (first argument, default
// 30) with the library shown, then with each book open: the end-to-end
// suite's right-to-left Arabic EPUB and left-to-right Debian reference EPUB
// (each turned on to a chapter of many pages, as a reader gets there with
// "›"), and a PDF (Debian's LaTeX usrguide). The library at rest is the
// baseline of the same run; the goal is a book at rest costing no more than
// the library does, and a chapter frame whose width does not move.
import path from 'node:path';
import { documentData, readerBook, writeReaderBook } from '../../e2e/browser/reader-sample.mjs';
import { bookPageLaidOut, shownPageKey } from '../../e2e/fixtures/epub-page.mjs';
import { coreShare } from '../../e2e/fixtures/process-cpu.mjs';
import { hostWebProcesses } from '../../e2e/fixtures/process-memory.mjs';
import { startHost, until } from '../../e2e/host/harness.mjs';
import { preparedBundle, preparedDocuments } from '../../e2e/prepared.mjs';

const seconds = Number(process.argv[2] ?? 30);
const documents = preparedDocuments();
const books = [
  { ...readerBook('00000000-0000-4000-8000-0000000053a1', 'Arabic handbook', [], { format: 'epub', filename: 'rtl.epub' }), file: 'handbook-arabic.epub', label: 'EPUB, right to left' },
  { ...readerBook('00000000-0000-4000-8000-0000000053b1', 'Debian Reference', [], { format: 'epub', filename: 'ltr.epub' }), file: 'debian-reference.epub', label: 'EPUB, left to right' },
  { ...readerBook('00000000-0000-4000-8000-0000000053c1', 'LaTeX usrguide', []), file: 'usrguide.pdf', label: 'PDF' },
];

const shows = (host, selector) => host.execute('return !!document.querySelector(arguments[0]);', [selector]);
const frameWidths = (host) => host.execute("return [...document.querySelectorAll('.epub-stage iframe')].map((frame) => frame.offsetWidth);");
const stageWidth = (host) => host.execute("return document.querySelector('.epub-stage').clientWidth;");
const pageKey = (host) => host.execute(`return (${shownPageKey})();`);

async function openBook(host, { book }) {
  await host.execute(
    `[...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes(arguments[0])).querySelector('.book-open').click();`,
    [book.title],
  );
  if (book.format === 'pdf') {
    await until('the PDF page drawn', () => host.execute("return !!document.querySelector('.pdf-page .textLayer span');"), 120_000);
    return;
  }
  const laidOut = () => host.executeAsync(`(${bookPageLaidOut})().then(arguments[0]);`);
  await until('the EPUB page laid out', laidOut, 120_000);
  // Pandoc's first sections are a title and a heading; a reader at rest is on a chapter of many pages.
  for (let turn = 0; turn < 6 && Math.max(...(await frameWidths(host))) < 3 * (await stageWidth(host)); turn += 1) {
    const before = await pageKey(host);
    await host.press('.reader-toolbar button[aria-label="Next page"]');
    await until('the page turned', async () => (await pageKey(host)) !== before);
    await until('the turned page laid out', laidOut);
  }
}

async function returnHome(host) {
  await host.press('.map-floating-toolbar button[aria-label="Return home"]');
  await until('the library', () => shows(host, '.app-library'));
}

const percent = (share) => `${(share * 100).toFixed(1)} %`;

const storeScript = await preparedBundle('readerStore');
const host = await startHost();
try {
  await host.waitForPage();
  await until('the application', () => shows(host, '.app'));
  for (const { book, nodes, file } of books) {
    await host.runWithScript(storeScript, 'tervalonReaderStore', writeReaderBook, { book, nodes, data: documentData(documents.path(file)) });
  }
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  await until('the library with its books', async () => (await host.execute("return document.querySelectorAll('.book-card').length;")) === books.length);
  const library = await coreShare(hostWebProcesses, seconds);
  console.log(`library at rest: ${percent(library)} of a core over ${seconds} s`);
  for (const entry of books) {
    await openBook(host, entry);
    const before = await frameWidths(host);
    const share = await coreShare(hostWebProcesses, seconds);
    const after = await frameWidths(host);
    const frames = entry.book.format === 'pdf' ? '' : `, chapter frame ${before.join(',')} → ${after.join(',')} px`;
    console.log(`${entry.label} at rest: ${percent(share)} of a core (${(share / Math.max(library, 0.001)).toFixed(2)}x the library)${frames}`);
    await returnHome(host);
  }
} finally {
  await host.closeWindow?.().catch(() => undefined);
  await host.stop();
}
