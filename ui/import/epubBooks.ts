// The EPUB engine's book object, loaded on first use.
import type { Book as EpubBook } from 'epubjs';

export type { EpubBook };

let engine: Promise<typeof import('epubjs')> | undefined;

export async function createEpubBook(): Promise<EpubBook> {
  engine ??= import('epubjs');
  const { Book } = await engine;
  return new Book();
}
