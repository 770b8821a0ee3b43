// Asking synchronisation to push one book, as every edit, open, rename and
// deletion does: it never waits for the run, and a failed run only marks the
// sync status. The map and the shell ask it alike, from the start: this
// module loads none of synchronisation's code, which comes later.

/** What asks for a book's sync: the signed-in account's sync client. */
export interface BookSync {
  /** Synchronises one book, or the whole library without a book id. */
  sync(bookId?: string | null): Promise<void>;
}

/** Asks `client`, when signed in, to push the book without waiting; a failed run calls `failed`. */
export function syncBook(client: BookSync | null, bookId: string, failed: () => void): void {
  client?.sync(bookId).catch(() => failed());
}
