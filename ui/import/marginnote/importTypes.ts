// What the MarginNote importer hands back, takes, and throws.
import { translate } from '../../l10n';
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

/** Every failure the reader sees: one message, the reason kept as its cause. */
export function marginUnsupported(reason: unknown): Error {
  return new Error(translate('import.marginUnsupported'), { cause: reason });
}
