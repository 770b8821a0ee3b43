// Book files between the library and the service: uploads of the files the
// service lacks, whole up to 1 MiB, else in 1 MiB chunks that are skipped when
// the service already holds them; downloads checked before they are attached.
import { translate } from '../l10n';
import { isNativeHost } from '../host/platform';
import { sniffDocumentKind } from '../import/documentKinds';
import { sha256Hex } from '../import/encodings';
import { readBookFile, removeBookFile, writeBookFile } from '../store/bookFiles';
import { attachBookFile, getBook, listBooks } from '../store/storeClient';
import type { Book } from '../store/types';
import { discardBody, type CloudTransport } from './cloudRequests';
import { isLibraryId } from './remoteRecords';

export const CHUNK_BYTES = 1_048_576;
export const FILE_CHECK_TIMEOUT_MS = 5_000;

export interface FileTransferOptions {
  transferTimeoutMs: number;
}

const byteLength = (bytes: ArrayBuffer | undefined) => bytes?.byteLength ?? 0;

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

async function uploadInChunks(transport: CloudTransport, bookId: string, bytes: ArrayBuffer, hash: string, timeoutMs: number) {
  const hashHeader = { 'x-content-sha256': hash };
  for (let index = 0; index * CHUNK_BYTES < bytes.byteLength; index += 1) {
    const chunk = bytes.slice(index * CHUNK_BYTES, (index + 1) * CHUNK_BYTES);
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

async function uploadBookFile(transport: CloudTransport, book: Book, timeoutMs: number): Promise<void> {
  const held = await transport.cloudFetch(bookFilePath(book.id), { method: 'HEAD' }, FILE_CHECK_TIMEOUT_MS, (response) => {
    discardBody(response);
    if (response.status === 200) return true;
    if (response.status === 404) return false;
    throw new Error(`Cloud file check failed (${response.status})`);
  });
  if (held) return;
  const bytes = book.filePath ? await readBookFile(book.filePath) : book.bytes;
  const hash = await sha256Hex(bytes);
  if (bytes.byteLength <= CHUNK_BYTES) {
    await transport.cloudRequest(
      bookFilePath(book.id),
      { method: 'PUT', headers: { 'content-type': 'application/octet-stream', 'x-content-sha256': hash }, body: bytes },
      timeoutMs,
    );
    return;
  }
  await uploadInChunks(transport, book.id, bytes, hash, timeoutMs);
}

export async function uploadBookFiles(transport: CloudTransport, options: FileTransferOptions, bookId?: string | null): Promise<void> {
  for (const book of await listBooks()) {
    if (bookId && book.id !== bookId) continue;
    // A book that lives only in the service has nothing to send.
    if (!book.filePath && byteLength(book.bytes) === 0) continue;
    await uploadBookFile(transport, book, options.transferTimeoutMs);
  }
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
