// The `meta` row that marks a new book as unfinished while its batches are
// being stored, in both back-ends (the native store names it the same way).

export const UNFINISHED_PREFIX = 'unfinished-import:';

export const unfinishedKey = (bookId: string) => `${UNFINISHED_PREFIX}${bookId}`;

/** The book a meta key marks as unfinished, or null for any other row. */
export function unfinishedBookOf(key: unknown): string | null {
  return typeof key === 'string' && key.startsWith(UNFINISHED_PREFIX) ? key.slice(UNFINISHED_PREFIX.length) : null;
}

/** The message of a batch whose book was taken away before it completed. */
export const IMPORT_TAKEN_AWAY = 'The import was stopped before the book was complete';
