// The pages of books whose cover passed its bound of work since the page
// loaded. The import draws a book's first page for its cover just before the
// reader opens the book at that page: a page whose drawing never ends grew
// the engine's worker through both bounds, and the second grew the page's
// process on top of what the first had left in it. Such a page is shown as
// not drawn at once by the reader that opens next; its drawing would cost as
// much again. Only that once: a cover stopped on a machine busy for a moment
// must not keep a good page from the reader for the rest of the session.
const costly = new Map<string, Set<number>>();

/** The book's `page` passed its bound of work. */
export function notePageTooCostly(bookId: string, page: number): void {
  const pages = costly.get(bookId) ?? new Set<number>();
  pages.add(page);
  costly.set(bookId, pages);
}

/** The pages of the book noted as too costly since they were last taken, which forgets them. */
export function takePagesTooCostly(bookId: string): ReadonlySet<number> {
  const pages = costly.get(bookId) ?? new Set<number>();
  costly.delete(bookId);
  return pages;
}
