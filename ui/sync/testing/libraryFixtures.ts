// Books and cards for sync tests, with ids in the library's own form.
import type { Book, MapNode } from '../../store/types';

const encoder = new TextEncoder();

/**
 * PDF-looking content of the given size: the marker a sniffer looks for, then
 * filler. Made in Node's own realm (jsdom's ArrayBuffer is not one that Web
 * Crypto takes), as the bytes of a real response or file read are.
 */
export function pdfBytes(size: number, seed = 0): ArrayBuffer {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 31 + seed) % 251;
  bytes.set(encoder.encode('%PDF-1.7\n').subarray(0, size));
  return bytes.buffer as ArrayBuffer;
}

export function testBook(extra: Partial<Book> = {}): Book {
  const id = extra.id ?? crypto.randomUUID();
  return {
    id,
    title: `Book ${id.slice(0, 4)}`,
    filename: 'book.pdf',
    format: 'pdf',
    cover: '',
    sha256: '',
    size: 0,
    bytes: new ArrayBuffer(0),
    createdAt: 1_000,
    updatedAt: 1_000,
    ...extra,
  };
}

export function testNode(bookId: string, extra: Partial<MapNode> = {}): MapNode {
  return {
    id: crypto.randomUUID(),
    bookId,
    parentId: null,
    order: 0,
    title: 'Card',
    createdAt: 1_000,
    updatedAt: 1_000,
    ...extra,
  };
}
