// The props a reader test hands a reader: the book, no cards, no jump, and a
// spy for every callback. `extra` replaces any of them.
import { vi } from 'vitest';
import type { Book } from '../../../store/types';
import type { ReaderProps, ReaderViewProps } from '../readerTypes';

export function readerViewProps(book: Book, extra: Partial<ReaderViewProps> = {}): ReaderViewProps {
  return {
    book,
    source: { kind: 'stored', bookId: book.id, bytes: book.bytes },
    openedAt: null,
    nodes: [],
    jump: null,
    onQuote: vi.fn(),
    onUpdateNote: vi.fn(),
    onUpdateNode: vi.fn(),
    onNodeAction: vi.fn(),
    onPosition: vi.fn(),
    ...extra,
  };
}

/** As above, with the frame's retry too, for a reader rendered without its frame. */
export function readerProps(book: Book, extra: Partial<ReaderProps> = {}): ReaderProps {
  return { ...readerViewProps(book), onRetry: vi.fn(), ...extra };
}
