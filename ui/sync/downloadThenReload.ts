// A cloud book's download followed by a re-read of the library, reported
// through callbacks; results that arrive after the reader moved on are dropped.
import type { Book } from '../store/types';

export interface DownloadThenReload {
  id: string;
  download(id: string): Promise<unknown>;
  readLibrary(): Promise<Book[]>;
  isCurrent(): boolean;
  publish(books: Book[]): void;
  failed(error: unknown): void;
  finished(): void;
}

export async function downloadThenReload({ id, download, readLibrary, isCurrent, publish, failed, finished }: DownloadThenReload): Promise<void> {
  if (!isCurrent()) return;
  try {
    await download(id);
    if (!isCurrent()) return;
    const books = await readLibrary();
    if (isCurrent()) publish(books);
  } catch (error) {
    if (isCurrent()) failed(error);
  } finally {
    if (isCurrent()) finished();
  }
}
