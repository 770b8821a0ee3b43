// A document's kind comes from its bytes, whatever its name says.
/** The formats a book can have: the same two the library stores. */
export type DocumentKind = 'pdf' | 'epub';

const pdfMarker = '%PDF-';
// Leading junk before the marker is tolerated up to this offset.
const pdfMarkerLastOffset = 1024;
const zipHeaderLength = 30;
const epubMimeType = 'application/epub+zip';

export function bytesMatchAt(bytes: Uint8Array, offset: number, text: string): boolean {
  if (offset < 0 || offset + text.length > bytes.length) return false;
  for (let index = 0; index < text.length; index += 1) {
    if (bytes[offset + index] !== text.charCodeAt(index)) return false;
  }
  return true;
}

function littleEndian16(bytes: Uint8Array, offset: number): number {
  return bytes[offset]! | (bytes[offset + 1]! << 8);
}

function littleEndian32(bytes: Uint8Array, offset: number): number {
  return (littleEndian16(bytes, offset) | (littleEndian16(bytes, offset + 2) << 16)) >>> 0;
}

/** A stored `mimetype` entry naming the EPUB type, its local header at `offset`. */
function isEpubMimetypeAt(bytes: Uint8Array, offset: number): boolean {
  if (offset + zipHeaderLength > bytes.length || !bytesMatchAt(bytes, offset, 'PK')) return false;
  if (littleEndian16(bytes, offset + 8) !== 0) return false;
  const nameLength = littleEndian16(bytes, offset + 26);
  const extraLength = littleEndian16(bytes, offset + 28);
  if (nameLength !== 8 || !bytesMatchAt(bytes, offset + zipHeaderLength, 'mimetype')) return false;
  return bytesMatchAt(bytes, offset + zipHeaderLength + nameLength + extraLength, epubMimeType);
}

const endRecordLength = 22;
const directoryHeaderLength = 46;

/** Where the ZIP's own directory lists its `mimetype` entry's local header; null when it lists none or cannot be read. */
function listedMimetypeOffset(bytes: Uint8Array): number | null {
  const last = bytes.length - endRecordLength;
  let end = -1;
  for (let at = last; at >= Math.max(0, last - 65_535); at -= 1) {
    if (bytesMatchAt(bytes, at, 'PK\x05\x06')) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const count = littleEndian16(bytes, end + 10);
  let at = littleEndian32(bytes, end + 16);
  for (let index = 0; index < count; index += 1) {
    if (at + directoryHeaderLength > end || !bytesMatchAt(bytes, at, 'PK\x01\x02')) return null;
    const nameLength = littleEndian16(bytes, at + 28);
    if (nameLength === 8 && bytesMatchAt(bytes, at + directoryHeaderLength, 'mimetype')) return littleEndian32(bytes, at + 42);
    at += directoryHeaderLength + nameLength + littleEndian16(bytes, at + 30) + littleEndian16(bytes, at + 32);
  }
  return null;
}

/** Whether the bytes begin as a ZIP archive does (a local file header). */
export function isZipStart(bytes: Uint8Array): boolean {
  return bytesMatchAt(bytes, 0, 'PK\x03\x04');
}

/**
 * A ZIP holding a stored `mimetype` entry that names the EPUB type, first or
 * wherever its directory lists it: books that real tools made carry it late.
 */
export function isEpubContainer(bytes: Uint8Array): boolean {
  if (bytes.length < zipHeaderLength || !bytesMatchAt(bytes, 0, 'PK')) return false;
  if (isEpubMimetypeAt(bytes, 0)) return true;
  const listed = listedMimetypeOffset(bytes);
  return listed !== null && listed > 0 && isEpubMimetypeAt(bytes, listed);
}

function hasPdfMarker(bytes: Uint8Array): boolean {
  const last = Math.min(bytes.length - pdfMarker.length, pdfMarkerLastOffset);
  for (let offset = 0; offset <= last; offset += 1) {
    if (bytesMatchAt(bytes, offset, pdfMarker)) return true;
  }
  return false;
}

export function sniffDocumentKind(buffer: ArrayBuffer): DocumentKind | null {
  const bytes = new Uint8Array(buffer);
  if (hasPdfMarker(bytes)) return 'pdf';
  if (isEpubContainer(bytes)) return 'epub';
  return null;
}
