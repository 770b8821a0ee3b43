// The EPUB engine's book object, loaded on first use and bounded like the reader's.
import type { Book as EpubBook } from 'epubjs';
import { boundEpubBook } from '../documents/openEpub';

export type { EpubBook };

let engine: Promise<typeof import('epubjs')> | undefined;

export async function createEpubBook(): Promise<EpubBook> {
  engine ??= import('epubjs');
  const { Book } = await engine;
  return boundEpubBook(new Book());
}
