// Book files between the library and the service: uploads of the files the
// service lacks, whole up to 1 MiB, else in 1 MiB chunks that are skipped when
// the service already holds them; downloads checked before they are attached.
import { translate } from '../l10n';
import { isNativeHost } from '../host/platform';
import { sniffDocumentKind } from '../core/documentKinds';
import { sha256Hex } from '../core/sha256';
import { hashBookFile, readBookRange, removeBookFile, writeBookFile } from '../store/bookFiles';
import { attachBookFile, getBook, listBookSummaries } from '../store/storeClient';
import type { Book, BookSummary } from '../store/types';
import { discardBody, type CloudTransport } from './cloudRequests';
import { readBookSummaries } from './keptChangeLog';
import { isLibraryId } from './remoteRecords';

export const CHUNK_BYTES = 1_048_576;
export const FILE_CHECK_TIMEOUT_MS = 5_000;

export interface FileTransferOptions {
  transferTimeoutMs: number;
}


/** The path of a book's file at the service; the id is checked and encoded, never taken as it comes. */
export function bookFilePath(bookId: string, rest = ''): string {
  if (!isLibraryId(bookId)) throw new Error('Book id is not a library id');
  return `/api/v1/books/${encodeURIComponent(bookId)}/file${rest}`;
}

interface ChunkAnswer {
  index?: unknown;
  size?: unknown;
  sha256?: unknown;
}

/** A book's content as an upload reads it: its size, its hash, and any byte range of it. */
interface UploadSource {
  size: number;
  sha256: string;
  read(offset: number, length: number): Promise<ArrayBuffer>;
}

/**
 * A library file is hashed by the host and read one chunk at a time, so a
 * large book never crosses the bridge whole; in a plain browser the book's
 * bytes are read from the store now that they are needed, and sliced. Null
 * when the book is gone since it was listed (the run's pull may delete it).
 */
async function uploadSource(book: BookSummary, listedNow: () => Promise<ReadonlySet<string>>): Promise<UploadSource | null> {
  if (book.filePath) {
    if (!(await listedNow()).has(book.id)) return null;
    const path = book.filePath;
    const { size, sha256 } = await hashBookFile(path);
    return { size, sha256, read: (offset, length) => readBookRange(path, offset, length) };
  }
  const bytes = (await getBook(book.id))?.bytes;
  if (!bytes) return null;
  return {
    size: bytes.byteLength,
    sha256: await sha256Hex(bytes),
    read: async (offset, length) => bytes.slice(offset, offset + length),
  };
}

async function uploadInChunks(transport: CloudTransport, bookId: string, file: UploadSource, timeoutMs: number) {
  const hashHeader = { 'x-content-sha256': file.sha256 };
  for (let index = 0; index * CHUNK_BYTES < file.size; index += 1) {
    const chunk = await file.read(index * CHUNK_BYTES, Math.min(CHUNK_BYTES, file.size - index * CHUNK_BYTES));
    const held = await transport.cloudFetch(bookFilePath(bookId, `/chunks/${index}`), { method: 'GET', headers: hashHeader }, timeoutMs, async (response) => {
      if (response.status === 404) return discardBody(response);
      if (response.status < 200 || response.status >= 300) throw new Error(`Cloud chunk check failed (${response.status})`);
      return (await response.json()) as ChunkAnswer | null;
    });
    if (held && held.index === index && held.size === chunk.byteLength && held.sha256 === (await sha256Hex(chunk))) continue;
    await transport.cloudRequest(
      bookFilePath(bookId, `/chunks/${index}`),
      { method: 'PUT', headers: { 'content-type': 'application/octet-stream', ...hashHeader }, body: chunk },
      timeoutMs,
    );
  }
  await transport.cloudRequest(bookFilePath(bookId, '/complete'), { method: 'POST', headers: hashHeader }, timeoutMs);
}

/** Whether the service holds the book's file: one HEAD. */
function fileHeld(transport: CloudTransport, book: BookSummary): Promise<boolean> {
  return transport.cloudFetch(bookFilePath(book.id), { method: 'HEAD' }, FILE_CHECK_TIMEOUT_MS, (response) => {
    discardBody(response);
    if (response.status === 200) return true;
    if (response.status === 404) return false;
    throw new Error(`Cloud file check failed (${response.status})`);
  });
}

async function uploadBookFile(
  transport: CloudTransport,
  book: BookSummary,
  timeoutMs: number,
  source: Promise<UploadSource | null>,
): Promise<void> {
  const file = await source;
  // Gone or emptied since the listing: nothing to send.
  if (!file || file.size === 0) return;
  if (file.size <= CHUNK_BYTES) {
    const bytes = await file.read(0, file.size);
    await transport.cloudRequest(
      bookFilePath(book.id),
      {
        method: 'PUT',
        headers: { 'content-type': 'application/octet-stream', 'x-content-sha256': file.sha256 },
        body: bytes,
      },
      timeoutMs,
    );
    return;
  }
  await uploadInChunks(transport, book.id, file, timeoutMs);
}

/**
 * File checks in flight at once. The engine opens only a few connections to
 * one origin (six in Chromium), so the service never sees more than that; the
 * rest wait in the engine, each ready the moment a connection is free.
 */
export const FILE_CHECKS_AT_ONCE = 12;

export interface FileChecks {
  /** Uploads, one at a time in order, the files the service lacks; after the run's pull. */
  upload(options: FileTransferOptions): Promise<void>;
  /** Sends no further check: the run ends without its uploads. */
  stop(): void;
}

/**
 * Starts a run's file checks with the run: a check only asks whether the
 * service holds a book's file, so the checks go alongside the push and the
 * pull (many small waits on the network beside one large answer), and a run
 * with nothing to upload ends with its pull. The books are listed now; one
 * the pull deletes meanwhile is passed over when its upload comes.
 */
export function startFileChecks(transport: CloudTransport, bookId?: string | null): FileChecks {
  let stopped = false;
  // A book that lives only in the service has nothing to send.
  const listing = readBookSummaries().then((books) => books.filter((book) => (!bookId || book.id === bookId) && book.hasContent));
  const queue: (() => void)[] = [];
  let running = 0;
  const nextCheck = () => {
    while (running < FILE_CHECKS_AT_ONCE && queue.length > 0) queue.shift()!();
  };
  const checks = listing.then((books) =>
    books.map(
      (book) =>
        new Promise<boolean>((resolve, reject) => {
          queue.push(() => {
            if (stopped) {
              reject(new Error('File checks stopped'));
              return;
            }
            running += 1;
            fileHeld(transport, book)
              .then(resolve, reject)
              .finally(() => {
                running -= 1;
                nextCheck();
              });
          });
          nextCheck();
        }),
    ),
  );
  // Nothing waits for the checks of a run that fails before its uploads.
  void checks.then((all) => all.forEach((check) => check.catch(() => undefined)), () => undefined);

  return {
    async upload(options) {
      const books = await listing;
      const held = await checks;
      let present: Promise<ReadonlySet<string>> | undefined;
      const listedNow = () => (present ??= listBookSummaries().then((now) => new Set(now.map((book) => book.id))));
      // The next file to send is read and hashed while the one before it is on its way.
      const sources = new Map<number, Promise<UploadSource | null>>();
      const sourceOf = (index: number) => {
        let source = sources.get(index);
        if (!source) {
          source = uploadSource(books[index]!, listedNow);
          source.catch(() => undefined);
          sources.set(index, source);
        }
        return source;
      };
      const readAheadFrom = async (index: number) => {
        for (let next = index; next < books.length; next += 1) {
          if (!(await held[next]!)) return void sourceOf(next);
        }
      };
      for (const [index, book] of books.entries()) {
        if (await held[index]!) continue;
        const source = sourceOf(index);
        void readAheadFrom(index + 1).catch(() => undefined);
        await uploadBookFile(transport, book, options.transferTimeoutMs, source);
        sources.delete(index);
      }
    },
    stop() {
      stopped = true;
    },
  };
}

/** Downloads a cloud book's file, checks it against the book, and attaches it. */
export async function downloadBook(transport: CloudTransport, options: FileTransferOptions, bookId: string): Promise<Book> {
  const book = await getBook(bookId);
  if (!book) throw new Error(translate('app.129e8cf00511'));
  const bytes = await transport.cloudRequest(bookFilePath(book.id), { method: 'GET' }, options.transferTimeoutMs, (response) =>
    response.arrayBuffer(),
  );
  if (sniffDocumentKind(bytes) !== book.format) throw new Error(translate('app.58a838a13fc3'));
  if (book.sha256 && (await sha256Hex(bytes)) !== book.sha256) throw new Error(translate('app.b645ce1f8b35'));
  if (book.size && bytes.byteLength !== book.size) throw new Error(translate('app.8065557c7bf0'));
  await transport.assertSyncCurrent();
  const filePath = isNativeHost() ? await writeBookFile(book.id, bytes) : undefined;
  try {
    await transport.assertSyncCurrent();
    return await attachBookFile(book, bytes, filePath, transport.userId);
  } catch (error) {
    if (filePath) await removeBookFile(filePath).catch(() => undefined);
    throw error;
  }
}
