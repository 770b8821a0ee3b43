// Plain file operations of the native host on paths the reader picked, and
// the host's copy of a picked document into the library's books folder.
import { fileWriteHeaders, invoke } from '../host/ipc';
import { bookFileReader, removeBookFile } from '../store/bookFiles';
import type { HostCopy } from './bookSource';
import { bytesToBase64 } from './encodings';
import { bookFileIncomplete, packageWriteFailed } from './exportFailures';

/**
 * A package's text around its document: `head` comes before the document's
 * base64 and `tail` after it, so that the document can be written in pieces
 * between them. The three together are the package's JSON text.
 */
export interface PackageFrame {
  head: string;
  tail: string;
}

/** A book's document, read in pieces from wherever it lives. */
export interface PackageDocument {
  size: number;
  read(offset: number, length: number): Promise<ArrayBuffer>;
}

/**
 * Document bytes written at a time: a multiple of 3, so that each piece's
 * base64 follows on from the last's. Neither the page nor the host then holds
 * more of a book than this at once, whatever its size.
 */
export const packagePieceBytes = 3 * 1024 * 1024;

/**
 * Writes the package of `frame` around `document` where the reader saves it,
 * in pieces. True when written, false when the reader closed the save dialog.
 * A refused write fails in the reader's words; a document that ends before
 * its size fails too, and the file cut short is removed.
 */
export async function savePackageFile(suggestedName: string, frame: PackageFrame, document: PackageDocument): Promise<boolean> {
  const path = await invoke<string | null>('plugin:dialog|save', {
    options: { defaultPath: suggestedName, filters: [{ name: 'Tervalon package', extensions: ['tervalon'] }] },
  });
  if (!path) return false;
  const encoder = new TextEncoder();
  const write = (text: string, append: boolean) =>
    invoke('plugin:fs|write_file', encoder.encode(text), { headers: fileWriteHeaders(path, append ? { append } : undefined) }).catch(
      (error: unknown) => {
        throw packageWriteFailed(error);
      },
    );
  await write(frame.head, false);
  try {
    for (let offset = 0; offset < document.size; offset += packagePieceBytes) {
      const length = Math.min(packagePieceBytes, document.size - offset);
      const piece = await document.read(offset, length);
      // A piece cut short would put the next one's base64 out of step: the package would be corrupt.
      if (piece.byteLength !== length) throw bookFileIncomplete();
      await write(bytesToBase64(piece), true);
    }
    await write(frame.tail, true);
  } catch (error) {
    // A package cut short is refused by every import: none is left behind.
    await invoke('plugin:fs|remove', { path }).catch(() => undefined);
    throw error;
  }
  return true;
}

/**
 * The host's reply: the copy's path relative to the application data
 * directory, its size, and the SHA-256 of the bytes copied.
 */
type ImportedDocument = [string, number, string];

export interface ReadLimit {
  maxBytes: number;
  tooLarge(): Error;
}

/** The host's refusal of a source past the `maxBytes` it was given. */
const hostTooLarge = 'The document is larger than its import allows';

/**
 * Copies a picked document to books/<bookId>.bin; the page reads of the copy
 * only what it needs, later. With a limit, the host refuses a source larger
 * than `maxBytes` before it copies a byte, and this fails with `tooLarge`; a
 * copy that still came out larger (an older host) is removed the same way.
 */
export async function importNativeDocument(uri: string, bookId: string, limit?: ReadLimit): Promise<HostCopy> {
  let copied: ImportedDocument;
  try {
    copied = await invoke<ImportedDocument>('import_native_document', { uri, id: bookId, ...(limit ? { maxBytes: limit.maxBytes } : {}) });
  } catch (error) {
    if (limit && error === hostTooLarge) throw limit.tooLarge();
    throw error;
  }
  const [path, size, sha256] = copied;
  if (limit && size > limit.maxBytes) {
    await removeBookFile(path).catch(() => undefined);
    throw limit.tooLarge();
  }
  return { ...bookFileReader(path, size), sha256 };
}
