import { translate } from '../../l10n';
import { hasLocalContent } from '../../store/localContent';
import type { Book } from '../../store/types';

/** A book is local when its content is on this device; otherwise it is a cloud book. */
export function isLocalBook(book: Book): boolean {
  return hasLocalContent(book);
}

export function bookStatusText(book: Book): string {
  const { position, progress } = book;
  if (!position) return translate('app.541e6553303b');
  // NaN has no share to show; every other number is clamped below.
  if (typeof progress === 'number' && !Number.isNaN(progress)) {
    const percent = Math.round(Math.min(1, Math.max(0, progress)) * 100);
    return translate('app.1fedc125fce0', { p0: percent });
  }
  if (book.format === 'pdf' && /^\d+$/.test(position)) return translate('app.b9ea7d223c29', { p0: position });
  return translate('app.8963074f1960');
}

/** The size in MiB with one decimal and the unit, without a space between them. */
export function bookSizeText(size: number): string {
  return (size / 1024 / 1024).toFixed(1) + translate('app.1d09f6fa2323');
}

export function visibleBooks(books: readonly Book[], searchText: string): Book[] {
  const query = searchText.trim().toLocaleLowerCase();
  if (!query) return [...books];
  return books.filter((book) => book.title.toLocaleLowerCase().includes(query));
}
