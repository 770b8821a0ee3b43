// The heights of cards as they were last drawn, kept while the app runs, so
// that a map opened again lays out at once where it stood, without drawing
// every card to measure it. A height holds for the card as it read when it was
// measured: a card changed since (here or on another device) is measured anew.

import type { MapNode } from '../../store/types';

export interface CardHeightMemory {
  /** The height last measured for the card as it reads now; undefined when it changed since or never was. */
  recall(node: MapNode): number | undefined;
  remember(node: MapNode, height: number): void;
}

interface Kept {
  reading: string;
  height: number;
}

/** A picture is known by its length and a few of its characters: reading the whole of it for each card costs too much. */
function pictureMark(image: string): string {
  const step = Math.max(1, Math.floor(image.length / 16));
  let mark = `${image.length}:`;
  for (let at = image.length - 1; at >= 0 && mark.length < 48; at -= step) mark += image[at];
  return mark;
}

/** What of a card its height depends on. */
function readingOf(node: MapNode): string {
  return [
    node.title,
    node.note ?? '',
    node.tags?.join('\u0001') ?? '',
    node.image ? pictureMark(node.image) : '',
    node.quote ? 'q' : '',
    node.locator ? JSON.stringify(node.locator) : '',
  ].join('\u0000');
}

/** The books whose heights are kept: those opened last. */
const booksKept = 4;

export function createCardHeightMemory(): CardHeightMemory {
  const books = new Map<string, Map<string, Kept>>();
  const bookOf = (bookId: string) => {
    let book = books.get(bookId);
    // The book measured last is kept longest.
    if (book) books.delete(bookId);
    else book = new Map();
    books.set(bookId, book);
    if (books.size > booksKept) books.delete(books.keys().next().value!);
    return book;
  };
  return {
    recall(node) {
      const kept = books.get(node.bookId)?.get(node.id);
      return kept && kept.reading === readingOf(node) ? kept.height : undefined;
    },
    remember(node, height) {
      bookOf(node.bookId).set(node.id, { reading: readingOf(node), height });
    },
  };
}
