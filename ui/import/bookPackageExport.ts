// Writing a book package: the book's description, its whole document and every
// card of its map in one compact JSON text.
import { translate } from '../l10n';
import { checkMapBounds } from '../store/mapBounds';
import { nodeForStorage } from '../store/sanitise';
import type { Book, MapNode, StoredNode } from '../store/types';
import { maxPackageBytes, packageTooLargeToExport } from './bookPackageLimits';
import { bytesToBase64 } from './encodings';
import type { PackageFrame } from './hostFiles';

export const packageMimeType = 'application/vnd.tervalon+json';

// The book's members in the order they are written; its id, bytes and file path never are.
const bookMembers = ['title', 'filename', 'format', 'cover', 'sha256', 'size', 'createdAt', 'updatedAt', 'position', 'progress'] as const;

function packageBook(book: Book): Partial<Book> {
  const written: Partial<Record<(typeof bookMembers)[number], unknown>> = {};
  for (const key of bookMembers) {
    const value = book[key];
    if (value !== undefined && value !== null) written[key] = value;
  }
  return written as Partial<Book>;
}

/** The package's text but its document; a map past its bounds is refused here. */
function packageFrame(book: Book, nodes: readonly (MapNode | StoredNode)[]): PackageFrame {
  const cards = nodes.map(nodeForStorage);
  checkMapBounds(cards);
  const head = JSON.stringify({ format: 'tervalon-book', version: 1, book: packageBook(book), documentBase64: '' });
  // Base64 needs no escaping in JSON: the document's text goes between the quotes.
  return { head: head.slice(0, -2), tail: `",${JSON.stringify({ nodes: cards }).slice(1)}` };
}

const utf8Length = (text: string): number => new TextEncoder().encode(text).length;

/**
 * The package's size in bytes for a document of `documentBytes`. Whatever the
 * import would refuse for its size is refused, before any file is written.
 */
function checkPackageSize(frame: PackageFrame, documentBytes: number): number {
  const size = utf8Length(frame.head) + Math.ceil(documentBytes / 3) * 4 + utf8Length(frame.tail);
  if (size > maxPackageBytes) throw packageTooLargeToExport();
  return size;
}

/**
 * The frame of the package of `book` with a document of `documentBytes`,
 * refused as the import would refuse it (an empty document is one no device
 * here has), before any file is written.
 */
export function packageFrameFor(book: Book, nodes: readonly (MapNode | StoredNode)[], documentBytes: number): PackageFrame {
  if (documentBytes === 0) throw new Error(translate('app.a8be6459da0a'));
  const frame = packageFrame(book, nodes);
  checkPackageSize(frame, documentBytes);
  return frame;
}

/**
 * The package file of a book whose `bytes` hold its document. Whatever the
 * import would refuse for its size is refused here first, with the import's
 * words for a bound of the map, before any file is written.
 */
export function exportBookPackage(book: Book, nodes: readonly (MapNode | StoredNode)[]): Blob {
  const frame = packageFrameFor(book, nodes, book.bytes?.byteLength ?? 0);
  let document: string;
  try {
    document = bytesToBase64(book.bytes);
  } catch (error) {
    // Longer than the engine holds in one string: no engine could read it back either.
    if (error instanceof RangeError) throw packageTooLargeToExport();
    throw error;
  }
  return new Blob([frame.head, document, frame.tail], { type: packageMimeType });
}
