// Each reader as a chunk of its own with its engine's code, loaded when a book
// of its kind opens or ahead of it; an EPUB never loads the PDF engine.
import type { BookFormat } from '../store/types';
import { chunkComponent } from './common/chunkComponent';

export const readerChunks = {
  epub: chunkComponent(() => import('./epub/EpubReaderView').then((chunk) => chunk.EpubReaderView)),
  pdf: chunkComponent(() => import('./pdf/PdfReaderView').then((chunk) => chunk.PdfReaderView)),
} satisfies Record<BookFormat, unknown>;
