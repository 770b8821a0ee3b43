// Storing a new book, the same for a document, a book package and each book of
// a MarginNote package: stamp it with the time, give it a cover, write its file
// inside the host, commit it with its nodes, and from then on leave the file to
// the book. A failure on the way removes the file, so none outlives its book.
import { isNativeHost } from '../host/platform';
import { currentLanguage, translate } from '../l10n';
import { removeBookFile, writeBookFile } from '../store/bookFiles';
import { commitNewBook, type CommitProgress } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import type { Book, MapNode } from '../store/types';
import type { BookSource } from './bookSource';

/** One import in progress, as a road sees it. */
export interface ImportRun {
  /** The cleaned file name. */
  readonly name: string;
  /** The picked bytes, or the host's copy (read in parts; `sourceBytes` reads it whole). */
  readonly source: BookSource;
  /** Names the host's copy, and the new book when the file is a PDF or EPUB document. */
  readonly bookId: string;
  /** The one book file written and not yet committed; the failure path removes it. */
  keptFile: string | null;
  /** False once a sign-in or sign-out happened since the import began. */
  isCurrent(): boolean;
  /** Throws "Account changed" when the import is no longer current. */
  checkpoint(): void;
}

export interface NewBook {
  /** The book and its nodes at this time. A kept file of the run becomes the book's file. */
  stamp(now: number): { book: Book; nodes: MapNode[] };
  /** A cover for a book that brings none; undefined leaves it without one. */
  cover(book: Book): Promise<string | undefined>;
  /** Throws when the import no longer counts; the run's own check unless given. */
  checkpoint?: () => void;
  /** Told before the cover is made and before the book is saved. */
  announce?: (step: 'cover' | 'save') => void;
  /** Told as the cards of a large map are stored, batch by batch. */
  progress?: CommitProgress;
}

/** The notice line's count of a large map's cards as they are stored. */
export function cardProgress(showNotice: (text: string) => void): CommitProgress {
  const count = new Intl.NumberFormat(currentLanguage());
  return (stored, total) => showNotice(translate('import.cardProgress', { p0: count.format(stored), p1: count.format(total) }));
}

export async function storeNewBook(
  run: ImportRun,
  userId: () => string | null,
  draft: NewBook,
): Promise<{ book: Book; nodes: MapNode[] }> {
  const checkpoint = draft.checkpoint ?? (() => run.checkpoint());
  const { book, nodes } = draft.stamp(clockNow(userId()));
  if (book.cover === undefined) {
    draft.announce?.('cover');
    const cover = await draft.cover(book);
    if (cover !== undefined) book.cover = cover;
  }
  checkpoint();
  draft.announce?.('save');
  try {
    // A document the host copied in is already the book's file.
    if (isNativeHost() && !run.keptFile) {
      run.keptFile = await writeBookFile(book.id, book.bytes);
      checkpoint();
    }
    if (run.keptFile) book.filePath = run.keptFile;
    await commitNewBook(
      book,
      nodes,
      userId() ?? undefined,
      (stored, total) => {
        if (run.isCurrent()) draft.progress?.(stored, total);
      },
      // Between two batches of a large map: a sign-in or sign-out meanwhile takes the whole book away.
      checkpoint,
    );
  } catch (error) {
    await dropKeptFile(run);
    throw error;
  }
  // From here the file belongs to the committed book.
  run.keptFile = null;
  return { book, nodes };
}

/** Removes the run's file that no book holds, quietly: the import fails or stops for a reason of its own. */
export async function dropKeptFile(run: ImportRun): Promise<void> {
  const path = run.keptFile;
  if (!path) return;
  run.keptFile = null;
  await removeBookFile(path).catch(() => undefined);
}
