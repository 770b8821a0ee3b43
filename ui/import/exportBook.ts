// The library's "Export book": the book with its map as a package file, saved
// through the host's save dialog or downloaded by a plain browser.
import { errorText } from '../host/errorText';
import { isNativeHost } from '../host/platform';
import { translate } from '../l10n';
import { bookFileSize, readBookRange } from '../store/bookFiles';
import { bytesInHand } from '../store/localContent';
import { getBook, listNodes } from '../store/storeClient';
import type { Book } from '../store/types';
import { exportBookPackage, packageFrameFor } from './bookPackageExport';
import { packageFileName } from './encodings';
import { bookFileIncomplete, bookFileReadFailed } from './exportFailures';
import { savePackageFile, type PackageDocument } from './hostFiles';

export interface ExportHost {
  showNotice(text: string): void;
}

// Long enough for the browser to have started reading the file.
const revokeDelayMs = 1000;

function download(file: Blob, name: string): void {
  const url = URL.createObjectURL(file);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), revokeDelayMs);
}

/**
 * The package carries the record's size and SHA-256 with the document: a
 * document of another length (a file cut short on disk) would make a package
 * every import refuses, so none is written.
 */
function checkLength(book: Book, length: number): void {
  if (book.size > 0 && length !== book.size) throw bookFileIncomplete();
}

/** The browser's lists carry no document: it is read from the store. An empty one is no document on this device. */
async function documentOf(book: Book): Promise<ArrayBuffer> {
  const bytes = bytesInHand(book) ?? (await getBook(book.id))?.bytes ?? book.bytes;
  if (bytes.byteLength > 0) checkLength(book, bytes.byteLength);
  return bytes;
}

/** A refused read of the book's file, told as the reader's cause (missing, unreadable) rather than the host's path and code. */
const readingBookFile = <T>(read: Promise<T>): Promise<T> =>
  read.catch((error: unknown) => {
    throw bookFileReadFailed(error);
  });

/** Inside the host a book's file is read in pieces as they are written: a book of hundreds of megabytes is never held whole. */
async function hostDocumentOf(book: Book): Promise<PackageDocument> {
  const { filePath } = book;
  if (filePath) {
    const size = await readingBookFile(bookFileSize(filePath));
    checkLength(book, size);
    return { size, read: (offset, length) => readingBookFile(readBookRange(filePath, offset, length)) };
  }
  const bytes = await documentOf(book);
  return { size: bytes.byteLength, read: async (offset, length) => bytes.slice(offset, offset + length) };
}

/** `book` as the library list holds it. */
export async function exportBook(book: Book, host: ExportHost): Promise<void> {
  try {
    const name = packageFileName(book.title, new Date());
    if (isNativeHost()) {
      const document = await hostDocumentOf(book);
      const frame = packageFrameFor(book, await listNodes(book.id), document.size);
      // A closed dialog is the reader's choice, not a failure.
      if (await savePackageFile(name, frame, document)) host.showNotice(translate('app.3d8b710f07ec'));
      return;
    }
    const bytes = await documentOf(book);
    download(exportBookPackage({ ...book, bytes }, await listNodes(book.id)), name);
    host.showNotice(translate('app.3d8b710f07ec'));
  } catch (error) {
    host.showNotice(translate('app.a53238d6cfc8', { p0: errorText(error) }));
  }
}
