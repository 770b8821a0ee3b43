// What the reader benchmarks share: the 1,000-page PDF they read, cut by
// qpdf from Debian's source2e.pdf (the LaTeX2e sources, 1221 pages), and a
// host whose library holds it as a book.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { documentData, readerBook, writeReaderBook } from '../../e2e/browser/reader-sample.mjs';

export const pageCount = 1000;
const debianSource = '/usr/share/doc/texlive-doc/latex/base/source2e.pdf';

/** Cuts the PDF into `folder`; gives its path. */
export function cutSource(folder) {
  const source = path.join(folder, `source2e-${pageCount}.pdf`);
  execFileSync('qpdf', ['--empty', '--pages', debianSource, `1-${pageCount}`, '--', source]);
  return source;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Once the host's page is up, writes the book (the file at `source`, handed
 * over by the driver, as the page fetches nothing from elsewhere) through the
 * store script that `inPage` runs with, and reloads until its card shows.
 */
export async function addLibraryBook(host, inPage, { bookId, title, source }) {
  await host.waitForPage();
  while (!(await host.execute("return document.querySelector('.app') !== null;"))) await sleep(100);
  const { book, nodes } = readerBook(bookId, title);
  await inPage(writeReaderBook, { book, nodes, data: documentData(source) });
  await host.request('POST', `${host.sessionRoute}/refresh`, {});
  while (!(await host.execute("return document.querySelector('.book-card') !== null;"))) await sleep(100);
}
