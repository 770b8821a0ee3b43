// Writing a book package: the book's description, its whole document and every
// card of its map in one compact JSON text.
import { translate } from '../l10n';
import { checkMapBounds } from '../store/mapBounds';
import { nodeForStorage } from '../store/sanitise';
import type { Book, MapNode, StoredNode } from '../store/types';
import { maxPackageBytes, packageTooLargeToExport } from './bookPackageLimits';
import { bytesToBase64 } from './encodings';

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

/**
 * The package file of a book whose `bytes` hold its document. Whatever the
 * import would refuse for its size is refused here first, with the import's
 * words for a bound of the map, before any file is written.
 */
export function exportBookPackage(book: Book, nodes: readonly (MapNode | StoredNode)[]): Blob {
  if (!book.bytes || book.bytes.byteLength === 0) throw new Error(translate('app.a8be6459da0a'));
  const written = packageBook(book);
  const cards = nodes.map(nodeForStorage);
  checkMapBounds(cards);
  let text: string;
  try {
    text = JSON.stringify({
      format: 'tervalon-book',
      version: 1,
      book: written,
      documentBase64: bytesToBase64(book.bytes),
      nodes: cards,
    });
  } catch (error) {
    // Longer than the engine holds in one string: no engine could read it back either.
    if (error instanceof RangeError) throw packageTooLargeToExport();
    throw error;
  }
  const file = new Blob([text], { type: packageMimeType });
  if (file.size > maxPackageBytes) throw packageTooLargeToExport();
  return file;
}
