// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { Book } from '../../store/types';
import { bookSizeText, bookStatusText, isLocalBook, visibleBooks } from './bookStatus';

function book(extra: Partial<Book>): Book {
  return {
    id: 'b',
    title: 'T',
    filename: 't.pdf',
    format: 'pdf',
    cover: '',
    sha256: '',
    size: 0,
    bytes: new ArrayBuffer(0),
    createdAt: 0,
    updatedAt: 0,
    ...extra,
  };
}

describe('bookStatusText', () => {
  it.each([
    ['no position, whatever the progress', { position: '', progress: 0.5 }, 'Not started'],
    ['a missing position', { position: null }, 'Not started'],
    ['a page without progress', { position: '12' }, 'Read to page 12'],
    ['progress wins over the page', { position: '12', progress: 0.333 }, '33% read'],
    ['progress rounds halves up', { position: '3', progress: 0.125 }, '13% read'],
    ['progress above 1 is clamped', { position: '3', progress: 1.7 }, '100% read'],
    ['progress below 0 is clamped', { position: '3', progress: -0.2 }, '0% read'],
    ['an endless progress is clamped too', { position: '3', progress: Infinity }, '100% read'],
    ['a progress that is no number at all is not shown', { position: '3', progress: NaN }, 'Read to page 3'],
    ['an EPUB position without progress', { format: 'epub', position: 'epubcfi(/6/2)' }, 'Reading position saved'],
    ['a PDF position that is no page number', { position: '12a' }, 'Reading position saved'],
  ] as const)('%s', (_case, extra, expected) => {
    expect(bookStatusText(book(extra as Partial<Book>))).toBe(expected);
  });
});

describe('bookSizeText', () => {
  it.each([
    [1_572_864, '1.5MB'],
    [0, '0.0MB'],
    [1_048_576 * 12.25, '12.3MB'],
  ])('%d bytes show as %s', (size, expected) => {
    expect(bookSizeText(size)).toBe(expected);
  });
});

describe('library helpers', () => {
  it('finds titles by a trimmed, lower-cased search and keeps the list order', () => {
    const books = [book({ id: '1', title: 'Notes on pdf' }), book({ id: '2', title: 'PDF tricks' }), book({ id: '3', title: 'Maps' })];
    expect(visibleBooks(books, '  PDF ').map((item) => item.id)).toEqual(['1', '2']);
    expect(visibleBooks(books, '   ')).toHaveLength(3);
  });

  it('counts a book as local when it has bytes or a file', () => {
    expect(isLocalBook(book({ bytes: new ArrayBuffer(1) }))).toBe(true);
    expect(isLocalBook(book({ filePath: 'books/a.bin' }))).toBe(true);
    expect(isLocalBook(book({ hasContent: true }))).toBe(true);
    expect(isLocalBook(book({}))).toBe(false);
  });
});
