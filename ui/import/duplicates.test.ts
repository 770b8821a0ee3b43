// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { Book } from '../store/types';
import { findDuplicate } from './duplicates';
import { sha256Hex } from '../core/sha256';

const content = (text: string) => new TextEncoder().encode(text).buffer as ArrayBuffer;
const NEW = content('the new document');

function book(id: string, extra: Partial<Book> = {}): Book {
  return {
    id,
    title: id,
    filename: `${id}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: '',
    size: NEW.byteLength,
    bytes: new ArrayBuffer(0),
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}

describe('duplicate detection', async () => {
  const hash = await sha256Hex(NEW);
  const files: Record<string, ArrayBuffer> = {
    'books/same.bin': NEW,
    'books/other.bin': content('another document'),
  };
  const hashFile = vi.fn(async (path: string) => {
    const file = files[path];
    if (!file) throw 'No such file or directory (os error 2)';
    return sha256Hex(file);
  });
  // A browser's listing leaves the content in the store.
  const stored: Record<string, ArrayBuffer> = { held: NEW, 'held-other': content('another document') };
  const readContent = async (bookId: string) => stored[bookId];

  it.each([
    ['a book with the same hash', [book('a', { sha256: hash, size: 1 })], 'a'],
    ['a hashless book whose bytes match', [book('a', { bytes: NEW })], 'a'],
    ['a hashless book whose file matches', [book('a', { filePath: 'books/same.bin' })], 'a'],
    ['a hashless book of the same size with other content', [book('a', { filePath: 'books/other.bin' })], undefined],
    ['a hashless book of another size', [book('a', { size: 3, filePath: 'books/same.bin' })], undefined],
    ['a cloud book without local content', [book('a')], undefined],
    ['a listed hashless book whose stored content matches', [book('held', { hasContent: true })], 'held'],
    ['a listed hashless book with other stored content', [book('held-other', { hasContent: true })], undefined],
    ['a book with another hash and matching bytes', [book('a', { sha256: 'f'.repeat(64), bytes: NEW })], undefined],
    [
      'the first match in list order',
      [book('a', { filePath: 'books/other.bin' }), book('b', { bytes: NEW }), book('c', { sha256: hash })],
      'b',
    ],
    [
      'a match behind a book whose file cannot be read',
      [book('gone', { filePath: 'books/missing.bin' }), book('b', { filePath: 'books/same.bin' })],
      'b',
    ],
  ])('%s', async (_case, books, expected) => {
    const found = await findDuplicate(books, hash, NEW.byteLength, hashFile, readContent);
    expect(found?.id).toBe(expected);
  });

  it('does not fail the import when a same-sized book has lost its file', async () => {
    await expect(findDuplicate([book('gone', { filePath: 'books/missing.bin' })], hash, NEW.byteLength, hashFile)).resolves.toBeUndefined();
  });
});
