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

/** A ZIP whose first entry is a stored `mimetype` naming the EPUB type. */
export function isEpubContainer(bytes: Uint8Array): boolean {
  if (bytes.length < zipHeaderLength || !bytesMatchAt(bytes, 0, 'PK')) return false;
  if (littleEndian16(bytes, 8) !== 0) return false;
  const nameLength = littleEndian16(bytes, 26);
  const extraLength = littleEndian16(bytes, 28);
  if (nameLength !== 8 || !bytesMatchAt(bytes, zipHeaderLength, 'mimetype')) return false;
  return bytesMatchAt(bytes, zipHeaderLength + nameLength + extraLength, epubMimeType);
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
