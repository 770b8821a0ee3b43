// An EPUB book as the engine unpacks it, held to bounds: an entry is inflated
// only when a page, the package or the cover needs it, never past the size
// its directory header declared nor past the largest size a book's part may
// have. Left to itself the engine inflated every picture, font and file the
// package lists as soon as the book opened (a listed 1 GiB picture that no
// page shows took the page past 2 GB), and lost every failed read: the
// opening then waited for ever.
import type JSZip from 'jszip';
import { readCheckedEntry, readZipDirectory, ZipEntryTooLarge, type ZipDirectory, type ZipLimits } from '../../archives/zipArchive';
import { chapterReferences, chapterText, cssReferences, referencedPath, rewriteCss } from './bookReferences';

/** The most bytes one part of a book (a chapter, a picture, a font) may inflate to. */
export const epubPartLimit = 67_108_864;

// The entries declare their sizes freely: only what is read is held to a size.
const directoryLimits: ZipLimits = { archive: Infinity, entry: Infinity, total: Infinity, entries: 65_535 };

/** A part of the book that it needs is larger than the largest allowed. The message is the engine's; a caller that shows it words it in the reader's language. */
export class EpubPartTooLarge extends Error {
  constructor(message = 'This book cannot be opened because one of its files is too large.') {
    super(message);
    this.name = 'EpubPartTooLarge';
  }
}

type EngineEntry = { name: string; async(type: string): Promise<Uint8Array | string> };
/** What the engine's own readers look entries up in. */
type EntryLookup = { zip: { file(name: string): EngineEntry | null } };
type EngineReader<T> = (this: EntryLookup, url: string, mimeType?: string) => Promise<T> | undefined;

interface EngineArchive {
  zip: JSZip;
  urlCache: Record<string, string>;
  getBlob(url: string, mimeType?: string): Promise<Blob> | undefined;
  getText(url: string): Promise<string> | undefined;
  handleResponse(response: unknown, type?: string): unknown;
  request(url: string, type?: string): Promise<unknown>;
  createUrl(url: string, options?: unknown): Promise<string>;
  destroy(): void;
}

interface EngineResources {
  urls: string[];
  cssUrls: string[];
  settings: { resolver(path: string): string };
}

interface SerializedSection {
  url: string;
  output: string;
  /** The loaded chapter's root element, and its document. */
  contents?: Element;
  document?: Document;
}

/** The members of the engine's book that the bounds take over, before the book is opened. */
export interface BoundableBook {
  archive?: EngineArchive;
  loading?: unknown;
  loaded?: unknown;
  destroy(): void;
  resources?: EngineResources;
  spine: { hooks: { serialize: { register(hook: (output: string, section: SerializedSection) => Promise<void>): void } } };
  unarchive(input: ArrayBuffer, encoding?: string): Promise<unknown>;
  replacements(): Promise<unknown>;
}

function partTooLarge(error: unknown): unknown {
  return error instanceof ZipEntryTooLarge ? new EpubPartTooLarge() : error;
}

function extension(url: string): string {
  return /\.([^./]*)$/.exec(url.split(/[?#]/)[0] ?? '')?.[1] ?? '';
}

/**
 * The entry reads of one book under way: the ZIP library reads an entry's
 * bytes over several tasks, straight from the book's buffer, so that buffer
 * may be let go of only once the last of them has ended. A read of a buffer
 * let go of fails inside the library's own task, where no one catches it.
 */
class ReadsUnderWay {
  #count = 0;
  #waiting: (() => void)[] = [];

  track<T>(read: Promise<T>): Promise<T> {
    this.#count += 1;
    const ended = () => {
      this.#count -= 1;
      if (this.#count > 0) return;
      const waiting = this.#waiting.splice(0);
      for (const then of waiting) then();
    };
    read.then(ended, ended);
    return read;
  }

  /** Calls `then` once no read is under way: at once when none is. */
  afterLast(then: () => void): void {
    if (this.#count === 0) then();
    else this.#waiting.push(then);
  }
}

const readsOfBook = new WeakMap<object, ReadsUnderWay>();

/** Calls `then` once the book's entry reads under way have ended; at once when none is. */
export function afterEntryReads(book: object, then: () => void): void {
  const reads = readsOfBook.get(book);
  if (reads) reads.afterLast(then);
  else then();
}

function boundArchive(archive: EngineArchive, directory: ZipDirectory, reads: ReadsUnderWay): void {
  const engineGetBlob = archive.getBlob as EngineReader<Blob>;
  const engineGetText = archive.getText as EngineReader<string>;
  // The engine's readers, over entries that inflate within bounds.
  const bounded: EntryLookup = {
    zip: {
      file(name) {
        const entry = archive.zip.file(name);
        if (!entry) return null;
        return {
          name: entry.name,
          async: async (type) => {
            const bytes = await reads.track(readCheckedEntry(entry, directory, epubPartLimit)).catch((error: unknown) => {
              throw partTooLarge(error);
            });
            return type === 'string' ? new TextDecoder().decode(bytes) : bytes;
          },
        };
      },
    },
  };
  const urls = new Map<string, Promise<string>>();
  const made: string[] = [];
  const missing = (url: string) => Promise.reject(new Error(`File not found in the epub: ${url}`));

  archive.getBlob = (url, mimeType) => engineGetBlob.call(bounded, url, mimeType);
  archive.getText = (url) => engineGetText.call(bounded, url);
  // The engine's own request and address making never settled after a failed read.
  archive.request = (url, type) => {
    const kind = type ?? extension(url);
    const response = kind === 'blob' ? archive.getBlob(url) : archive.getText(url);
    return response ? response.then((value) => archive.handleResponse(value, kind)) : missing(url);
  };
  archive.createUrl = (url) => {
    let address = urls.get(url);
    if (!address) {
      const response = archive.getBlob(url);
      address = response
        ? response.then((blob) => {
            const objectUrl = URL.createObjectURL(blob);
            made.push(objectUrl);
            archive.urlCache[url] = objectUrl;
            return objectUrl;
          })
        : missing(url);
      urls.set(url, address);
    }
    return address;
  };
  const engineDestroy = archive.destroy;
  archive.destroy = () => {
    // The engine revokes its cache's keys, not its addresses: every picture stayed held.
    for (const objectUrl of made) URL.revokeObjectURL(objectUrl);
    made.length = 0;
    urls.clear();
    engineDestroy.call(archive);
  };
}

/** A file of the book that a reference may name: where the archive keeps it, and whether it is a style sheet. */
interface BookFile {
  path: string;
  sheet: boolean;
}

/**
 * The addresses of a section's (or a style sheet's) files, made only for the
 * files it refers to; a file that cannot be read keeps its address and
 * simply does not show. A sheet is made once the sheets it reaches are read,
 * all at once, so no sheet waits on another: one that names a sheet it is
 * made for (its own name, a cycle of imports) keeps that address as written.
 */
function lazyReplacements(book: BoundableBook): () => Promise<unknown> {
  const madeSheets = new Map<string, string | null>();
  const sheetUrls: string[] = [];
  let files: Map<string, BookFile> | undefined;

  const fileAt = (resources: EngineResources, reference: string, from: string): BookFile | undefined => {
    if (!files) {
      files = new Map();
      for (const href of resources.urls) {
        const path = resources.settings.resolver(href);
        const key = referencedPath(path, '/');
        if (key !== null) files.set(key, { path, sheet: resources.cssUrls.includes(href) });
      }
    }
    const key = referencedPath(reference, from);
    return key === null ? undefined : files.get(key);
  };

  const assetUrl = (path: string): Promise<string | null> => book.archive!.createUrl(path).catch(() => null);
  const sheetText = (path: string): Promise<string | null> =>
    Promise.resolve(book.archive!.getText(path) ?? null).catch(() => null);

  const sheetUrl = async (resources: EngineResources, first: string): Promise<string | null> => {
    const made = madeSheets.get(first);
    if (made !== undefined) return made;
    const texts = new Map<string, string | null>();
    const assets = new Set<string>();
    for (let reading = [first]; reading.length > 0; ) {
      const read = await Promise.all(reading.map(sheetText));
      const next: string[] = [];
      reading.forEach((path, index) => {
        const text = read[index]!;
        texts.set(path, text);
        for (const reference of text === null ? [] : cssReferences(text)) {
          const file = fileAt(resources, reference, path);
          if (!file) continue;
          if (!file.sheet) assets.add(file.path);
          else if (!madeSheets.has(file.path) && !texts.has(file.path) && !next.includes(file.path)) next.push(file.path);
        }
      });
      reading = next.filter((path) => !texts.has(path));
    }
    const assetPaths = [...assets];
    const assetAddresses = new Map(assetPaths.map((path, index) => [path, index]));
    const addresses = await Promise.all(assetPaths.map(assetUrl));

    const make = (path: string, making: Set<string>): string | null => {
      const made = madeSheets.get(path);
      if (made !== undefined) return made;
      const text = texts.get(path);
      if (making.has(path) || text === undefined) return null;
      if (text === null) {
        madeSheets.set(path, null);
        return null;
      }
      making.add(path);
      const css = rewriteCss(text, (reference) => {
        const file = fileAt(resources, reference, path);
        if (!file) return null;
        return file.sheet ? make(file.path, making) : (addresses[assetAddresses.get(file.path)!] ?? null);
      });
      making.delete(path);
      const objectUrl = URL.createObjectURL(new Blob([css], { type: 'text/css' }));
      sheetUrls.push(objectUrl);
      madeSheets.set(path, objectUrl);
      return objectUrl;
    };
    return make(first, new Set());
  };

  const chapter = async (resources: EngineResources, root: Element, from: string): Promise<string> => {
    const named = new Map<string, BookFile>();
    for (const reference of chapterReferences(root)) {
      const file = fileAt(resources, reference, from);
      if (file) named.set(file.path, file);
    }
    const files = [...named.values()];
    const addresses = await Promise.all(files.map((file) => (file.sheet ? sheetUrl(resources, file.path) : assetUrl(file.path))));
    const addressOf = new Map(files.map((file, index) => [file.path, addresses[index] ?? null]));
    return chapterText(root, (reference) => {
      const file = fileAt(resources, reference, from);
      return file ? (addressOf.get(file.path) ?? null) : null;
    });
  };

  return () => {
    book.spine.hooks.serialize.register(async (_output, section) => {
      const root = section.contents ?? section.document?.documentElement;
      if (book.resources && root) section.output = await chapter(book.resources, root, section.url);
    });
    const archive = book.archive;
    if (archive) {
      const destroy = archive.destroy;
      archive.destroy = () => {
        for (const objectUrl of sheetUrls) URL.revokeObjectURL(objectUrl);
        destroy.call(archive);
      };
    }
    return Promise.resolve();
  };
}

/** Puts the bounds on a book made without its bytes; open it afterwards. */
export function boundEpubBook<T extends object>(book: T): T {
  const engine = book as unknown as BoundableBook;
  const reads = new ReadsUnderWay();
  readsOfBook.set(book, reads);
  const unarchive = engine.unarchive;
  engine.unarchive = function (input, encoding) {
    let directory: ZipDirectory;
    try {
      directory = readZipDirectory(input, directoryLimits);
    } catch {
      // A directory only the ZIP library understands (ZIP64, say): its entries
      // are still held to the largest size, without the declared one.
      directory = new Map();
    }
    const opening = unarchive.call(this, input, encoding);
    boundArchive(this.archive!, directory, reads);
    return opening;
  };
  engine.replacements = lazyReplacements(engine);
  const destroy = engine.destroy;
  engine.destroy = function () {
    destroy.call(this);
    // The engine's loads still in flight (the navigation, the display options)
    // settle into the promises it has just dropped, each a failure the page
    // never catches: they find spent ones.
    this.loading = spentDeferreds;
    this.loaded = spentPromises;
  };
  return book;
}

const unsettled = new Promise<never>(() => undefined);
const spentDeferreds = new Proxy({}, { get: () => ({ resolve: () => undefined, reject: () => undefined, promise: unsettled }) });
const spentPromises = new Proxy({}, { get: () => unsettled });
