// A book ended while the engine still reads its package: the import's check
// and cover end theirs as soon as they have what they need, and the reader
// ends its own when the same book is shown again.
import { afterEach, expect, it } from 'vitest';
import { shapedEpub } from '../../../e2e/fixtures/book-shapes.mjs';
import { boundEpubBook } from './epubArchive';

const failures: unknown[] = [];
const note = (reason: unknown) => failures.push(reason);
afterEach(() => {
  process.off('unhandledRejection', note);
  failures.length = 0;
});

it('ends without a late failure of the loads it still had in flight', async () => {
  process.on('unhandledRejection', note);
  const { Book } = await import('epubjs');
  const book = boundEpubBook(new Book());
  const bytes = shapedEpub();
  void book.open(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer).catch(() => undefined);
  // The package is read: the navigation and the display options are still being loaded.
  await book.loaded.metadata;
  book.destroy();
  await new Promise((resolve) => setTimeout(resolve, 100));
  expect(failures.map(String)).toEqual([]);
});
