// @vitest-environment node
// Where a book's content is: the one reading of "a record with empty bytes has
// its content elsewhere".
import { describe, expect, it } from 'vitest';
import { bookContentOf, bytesInHand, hasLocalContent } from './localContent';

describe('where a book\'s content is', () => {
  const bytes = new Uint8Array([1, 2, 3]).buffer;
  const empty = new ArrayBuffer(0);
  it.each([
    ['bytes in hand, though it has a file (an import, a download)', { bytes, filePath: 'books/a.bin' }, { place: 'bytes', bytes }],
    ['the library file of a record handed out without its bytes', { bytes: empty, filePath: 'books/a.bin' }, { place: 'file', filePath: 'books/a.bin' }],
    ['the browser\'s content store, which its listing leaves unread', { bytes: empty, hasContent: true }, { place: 'store' }],
    ['nowhere on this device (a cloud book)', { bytes: empty, filePath: null }, { place: 'none' }],
    ['nowhere, for a record without bytes at all', {}, { place: 'none' }],
  ])('%s', (_case, book, expected) => {
    expect(bookContentOf(book)).toEqual(expected);
    expect(bytesInHand(book)).toBe(expected.place === 'bytes' ? bytes : null);
    expect(hasLocalContent(book)).toBe(expected.place !== 'none');
  });
});
