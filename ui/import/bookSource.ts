// A document during its import: bytes the page holds, or the host's copy of a
// picked file, which the page reads only in the parts it needs (its head for
// the kind, ranges for the PDF engine) and whose hash the host took while
// copying. EPUBs and packages are read whole.
import { isArrayBuffer, readBookFile, readBookRange } from '../store/bookFiles';
import type { BookFileReader } from '../documents/readingSource';
import { rememberedPassword, rememberPassword } from '../documents/openPdf';
import { sha256Hex } from '../core/sha256';
import { isZipStart, sniffDocumentKind, type DocumentKind } from '../core/documentKinds';

/** The host's copy in the library's books folder, with the hash of the bytes copied. */
export interface HostCopy extends BookFileReader {
  readonly sha256: string;
}

export type BookSource = ArrayBuffer | HostCopy;

/** Enough of the head of a file to tell its kind (the PDF marker may follow 1 KiB of junk). */
export const headBytes = 64 * 1024;

function isHostCopy(source: BookSource): source is HostCopy {
  return !isArrayBuffer(source);
}

export function sourceSize(source: BookSource): number {
  return isHostCopy(source) ? source.size : source.byteLength;
}

export async function sourceHead(source: BookSource): Promise<ArrayBuffer> {
  return isHostCopy(source) ? readBookRange(source.path, 0, headBytes) : source;
}

/**
 * The document's kind, and its bytes when telling it took them whole. A ZIP
 * whose `mimetype` entry is not first is told by its directory, at its end:
 * it is read whole, as an EPUB is for its import anyway.
 */
export async function sourceKind(source: BookSource): Promise<{ kind: DocumentKind | null; whole?: ArrayBuffer }> {
  const head = await sourceHead(source);
  const kind = sniffDocumentKind(head);
  if (kind || !isHostCopy(source) || head.byteLength >= source.size || !isZipStart(new Uint8Array(head))) return { kind };
  const whole = await sourceBytes(source);
  return { kind: sniffDocumentKind(whole), whole };
}

export async function sourceSha256(source: BookSource): Promise<string> {
  return isHostCopy(source) ? source.sha256 : sha256Hex(source);
}

/**
 * The whole document, for what needs every byte (an EPUB, a package, the
 * rewrite of an encrypted PDF). A password that opened the host copy opens
 * its bytes too.
 */
export async function sourceBytes(source: ArrayBuffer | BookFileReader): Promise<ArrayBuffer> {
  if (isArrayBuffer(source)) return source;
  const bytes = await readBookFile(source.path);
  const password = rememberedPassword(source);
  if (password !== undefined) rememberPassword(bytes, password);
  return bytes;
}
