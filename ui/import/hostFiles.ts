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
 * A file the host writes beside the place the reader chose, under a hidden
 * name of its own, and puts in place whole only when told: until then the
 * place holds whatever it held. A write the page never ends (a closed window,
 * a killed host, a page gone) is taken away by the host, which names its place
 * to the next page (unfinishedExports.ts).
 */
interface BesideWrite {
  add(bytes: Uint8Array): Promise<void>;
  /** Puts the whole file in place of what the chosen place held. */
  commit(): Promise<void>;
  /** Ends the write with nothing put in place. */
  discard(): Promise<void>;
}

async function writeBeside(path: string, first: Uint8Array): Promise<BesideWrite> {
  const write = (bytes: Uint8Array, options?: { id: number }) =>
    invoke<number | null>('plugin:fs|write_beside', bytes, { headers: fileWriteHeaders(path, options) });
  const id = await write(first);
  if (typeof id !== 'number') throw new Error('The host did not start the write');
  const end = (command: string) => invoke(command, { path, options: { id } }).then(() => undefined);
  return {
    add: (bytes) => write(bytes, { id }).then(() => undefined),
    commit: () => end('plugin:fs|commit_beside'),
    discard: () => end('plugin:fs|discard_beside'),
  };
}

/** A refused write of the package, in the reader's words. */
const writing = <T>(step: Promise<T>): Promise<T> =>
  step.catch((error: unknown) => {
    throw packageWriteFailed(error);
  });

/**
 * Writes the package of `frame` around `document` where the reader saves it,
 * in pieces beside it, and puts it in place whole when every piece is there.
 * True when written, false when the reader closed the save dialog. A refused
 * write fails in the reader's words; a document that ends before its size
 * fails too. Whatever fails, the chosen place keeps what it held.
 */
export async function savePackageFile(suggestedName: string, frame: PackageFrame, document: PackageDocument): Promise<boolean> {
  const path = await invoke<string | null>('plugin:dialog|save', {
    options: { defaultPath: suggestedName, filters: [{ name: 'Tervalon package', extensions: ['tervalon'] }] },
  });
  if (!path) return false;
  const encoder = new TextEncoder();
  const file = await writing(writeBeside(path, encoder.encode(frame.head)));
  try {
    for (let offset = 0; offset < document.size; offset += packagePieceBytes) {
      const length = Math.min(packagePieceBytes, document.size - offset);
      const piece = await document.read(offset, length);
      // A piece cut short would put the next one's base64 out of step: the package would be corrupt.
      if (piece.byteLength !== length) throw bookFileIncomplete();
      await writing(file.add(encoder.encode(bytesToBase64(piece))));
    }
    await writing(file.add(encoder.encode(frame.tail)));
    await writing(file.commit());
  } catch (error) {
    await file.discard().catch(() => undefined);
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
