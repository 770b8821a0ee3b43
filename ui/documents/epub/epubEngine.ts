// The parts of the EPUB engine that the reader uses, typed at this one door:
// the engine's published typings lack some members and mistype others.
import type { Book as EngineBook, Contents as EngineContents, Rendition as EngineRendition } from 'epubjs';
import { letGoOfBytes } from '../../core/letGoOfBytes';
import { afterEntryReads, boundEpubBook } from './epubArchive';
import { measureChaptersWithoutMargins } from './chapterWidth';
import { checkOverriddenVersions } from './engineOverrides';
import { evenEngineMarks } from './markLines';
import { releaseManagerListeners } from './managerListeners';

export interface EpubContents {
  document: Document;
  window: Window;
  sectionIndex: number;
  cfiFromRange(range: Range): string;
  /**
   * Has the engine measure the document again and size its frame, and so its
   * pages, to the text: its own observer watches the root element, whose box
   * a paginated chapter keeps when only its text changes size.
   */
  expand(): void;
}

export interface EpubLocationPoint {
  cfi: string;
  index: number;
  href: string;
}

export interface EpubLocation {
  start?: EpubLocationPoint;
  end?: EpubLocationPoint;
}

export type MarkHandler = (event: Event) => void;

export interface EpubRendition {
  display(target?: string): Promise<unknown>;
  prev(): Promise<unknown>;
  next(): Promise<unknown>;
  resize(width: number, height: number): void;
  getContents(): EpubContents[];
  getRange(cfi: string): Range | null | undefined;
  location?: EpubLocation;
  /** Works the shown place out afresh; `location` follows only with the next report. */
  currentLocation(): EpubLocation | Promise<EpubLocation> | undefined;
  themes: {
    fontSize(size: string): void;
    /** Style rules (selector to declarations) for every content document, shown or to come. */
    default(rules: Record<string, Record<string, string>>): void;
  };
  annotations: {
    highlight(cfi: string, data: object, callback: MarkHandler, className: string, styles: object): unknown;
    underline(cfi: string, data: object, callback: MarkHandler, className: string, styles: object): unknown;
    remove(cfi: string, type: string): void;
  };
  hooks: { content: { register(hook: (contents: EpubContents) => void): void } };
  on(event: string, listener: (...args: never[]) => void): void;
  off(event: string, listener: (...args: never[]) => void): void;
  destroy(): void;
}

export interface RenditionSettings {
  width: number;
  height: number;
  flow: 'paginated';
  spread: 'none';
  allowScriptedContent: false;
  allowPopups: false;
}

export interface EpubBookInstance {
  ready: Promise<unknown>;
  path: { relative(path: string): string };
  spine: {
    hooks: { content: { register(hook: (document: Document) => void): void } };
    /** The section at a path of the book (a fragment ignored), or null when the book holds none there. */
    get(target: string): unknown;
  };
  renderTo(element: Element, settings: RenditionSettings): EpubRendition;
  locations: {
    generate(chars: number): Promise<unknown>;
    save(): string;
    load(locations: string): unknown;
    percentageFromCfi(cfi: string): number | null;
  };
  destroy(): void;
}

let engine: Promise<typeof import('epubjs')> | undefined;

const loadEngine = () =>
  (engine ??= Promise.all([import('epubjs'), import('marks-pane')]).then(([module, marks]) => {
    checkOverriddenVersions();
    measureChaptersWithoutMargins(module.Contents);
    releaseManagerListeners(module.Rendition);
    evenEngineMarks(marks.Highlight);
    return module;
  }));

/**
 * A book instance over its own copy of the bytes, once its package is read;
 * rejects when the book cannot be opened. The engine is loaded on first use.
 */
export async function openEpubInstance(bytes: ArrayBuffer): Promise<EpubBookInstance> {
  // The engine's own copy, which no one else reads: it is let go of with the
  // book, whatever still refers to it until the page's next collection, once
  // the entries still being read from it are read. It is taken before any
  // wait, so that the caller's bytes are read in the caller's own task: a
  // reader closed meanwhile lets go of them.
  const own = bytes.slice(0);
  const { Book } = await loadEngine();
  const book: EngineBook = boundEpubBook(new Book());
  const destroy = book.destroy;
  book.destroy = function () {
    destroy.call(this);
    afterEntryReads(book, () => letGoOfBytes(own));
  };
  try {
    await book.open(own);
  } catch (error) {
    book.destroy();
    throw error;
  }
  return book as unknown as EpubBookInstance;
}

/** The order of two CFIs of one book: negative, zero or positive. */
export async function compareCfi(a: string, b: string): Promise<number> {
  const { EpubCFI } = await loadEngine();
  return new EpubCFI().compare(a, b);
}

export type { EngineContents, EngineRendition };
