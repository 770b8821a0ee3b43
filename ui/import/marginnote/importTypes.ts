// What the MarginNote importer hands back, takes, and throws.
import { translate } from '../../l10n';
import { MapBoundError } from '../../store/mapBounds';
import type { Book, MapNode } from '../../store/types';
import type { SqlEngine } from './sqlEngine';

export interface BookWithNodes {
  book: Book;
  nodes: MapNode[];
}

export interface MarginImportResult {
  books: BookWithNodes[];
  failedSources: string[];
  skippedNotes: number;
  skippedFiles: number;
}

/** Awaited once per converted document; the next one starts only after it settles. */
export type OnMarginBook = (converted: BookWithNodes, handedOver: number, sources: number) => Promise<void> | void;

export interface MarginImportOptions {
  onBook?: OnMarginBook;
  sql?: SqlEngine;
}

/** Thrown from `onBook` to stop the whole import; let through unchanged. */
export class MarginImportAbort extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MarginImportAbort';
  }
}

// The archive's and the database's size refusals: the package is too large,
// not malformed, and the reader is told so.
const sizeRefusals = new Set(['Package too large', 'Database too large']);

/**
 * Every failure the reader sees: more notes than a map holds cards (in the
 * map bound's own words), too large, or else one message; the reason kept as
 * its cause.
 */
export function marginUnsupported(reason: unknown): Error {
  if (reason instanceof MapBoundError) return reason;
  const tooLarge = reason instanceof Error && sizeRefusals.has(reason.message);
  return new Error(translate(tooLarge ? 'import.marginTooLarge' : 'import.marginUnsupported'), { cause: reason });
}
