// An EPUB book as the engine unpacks it, held to bounds: an entry is inflated
// only when a page, the package or the cover needs it, never past the size
// its directory header declared nor past the largest size a book's part may
// have. Left to itself the engine inflated every picture, font and file the
// package lists as soon as the book opened (a listed 1 GiB picture that no
// page shows took the page past 2 GB), and lost every failed read: the
// opening then waited for ever.
import type JSZip from 'jszip';
import { readCheckedEntry, readZipDirectory, ZipEntryTooLarge, type ZipDirectory, type ZipLimits } from '../../archives/zipArchive';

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
  relativeTo(absolute: string): string[];
}

interface SerializedSection {
  url: string;
  output: string;
}

/** The members of the engine's book that the bounds take over, before the book is opened. */
export interface BoundableBook {
  archive?: EngineArchive;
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

/** Every occurrence of each url in `content` replaced by its replacement, where it has one. */
function substitute(content: string, urls: readonly string[], replacements: readonly (string | null)[]): string {
  let result = content;
  urls.forEach((url, index) => {
    const replacement = replacements[index];
    if (url && replacement) result = result.split(url).join(replacement);
  });
  return result;
}

function boundArchive(archive: EngineArchive, directory: ZipDirectory): void {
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
            const bytes = await readCheckedEntry(entry, directory, epubPartLimit).catch((error: unknown) => {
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

/**
 * The addresses of a section's (or a style sheet's) files, made only for the
 * files its text names; a file that cannot be read keeps its address and
 * simply does not show.
 */
function lazyReplacements(book: BoundableBook): () => Promise<unknown> {
  const sheets = new Map<string, Promise<string | null>>();
  const sheetUrls: string[] = [];

  const fileUrl = (resources: EngineResources, href: string): Promise<string | null> => {
    const absolute = resources.settings.resolver(href);
    if (resources.cssUrls.includes(href)) return sheetUrl(resources, href, absolute);
    return book.archive!.createUrl(absolute).catch(() => null);
  };

  const replaced = async (resources: EngineResources, text: string, base: string): Promise<string> => {
    const relative = resources.relativeTo(base);
    const replacements = await Promise.all(
      relative.map((path, index) => (path && text.includes(path) ? fileUrl(resources, resources.urls[index]!) : null)),
    );
    return substitute(text, relative, replacements);
  };

  const sheetUrl = (resources: EngineResources, href: string, absolute: string): Promise<string | null> => {
    let sheet = sheets.get(href);
    if (!sheet) {
      const text = book.archive!.getText(absolute);
      sheet = text
        ? text
            .then((css) => replaced(resources, css, absolute))
            .then((css) => {
              const objectUrl = URL.createObjectURL(new Blob([css], { type: 'text/css' }));
              sheetUrls.push(objectUrl);
              return objectUrl;
            })
            .catch(() => null)
        : Promise.resolve(null);
      sheets.set(href, sheet);
    }
    return sheet;
  };

  return () => {
    book.spine.hooks.serialize.register(async (output, section) => {
      if (book.resources) section.output = await replaced(book.resources, output, section.url);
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
export function boundEpubBook<T>(book: T): T {
  const engine = book as unknown as BoundableBook;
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
    boundArchive(this.archive!, directory);
    return opening;
  };
  engine.replacements = lazyReplacements(engine);
  return book;
}
