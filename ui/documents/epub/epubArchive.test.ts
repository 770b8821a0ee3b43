// The EPUB engine as the reader and the import check open books, on books
// made to exhaust memory: entries are unpacked only when a page needs them
// and never past their bounds. Each case also watches this process's peak
// memory, which the unbounded engine took past a gigabyte.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  chapterBombEpub,
  hostileLine,
  largeChapterEpub,
  largeNeededEntryEpub,
  unusedEntryEpub,
} from '../../../e2e/fixtures/hostile-documents.mjs';
import { namingLine, shapedEpub } from '../../../e2e/fixtures/book-shapes.mjs';
import { prepareImportDocument } from '../../import/importChecks';
import { EpubPartTooLarge } from './epubArchive';
import { openEpubInstance, type EpubBookInstance } from './epubEngine';

const generousGrowth = 256 * 1024 * 1024;

/** How far this process's peak memory grew while `work` ran. */
async function peakGrowth(work: () => Promise<unknown>): Promise<number> {
  const before = process.resourceUsage().maxRSS;
  await work();
  return (process.resourceUsage().maxRSS - before) * 1024;
}

interface EngineSection {
  render(load: (url: string) => Promise<unknown>): Promise<string>;
}
interface OpenedBook {
  opened: Promise<unknown>;
  spine: { get(index: number): EngineSection };
  load(url: string): Promise<unknown>;
  archive: { createUrl(url: string): Promise<string>; getText(url: string): Promise<string> | undefined };
}

const bytesOf = (buffer: Buffer) => buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.byteLength) as ArrayBuffer;

let madeUrls: Blob[];
let instance: EpubBookInstance | undefined;

beforeEach(() => {
  madeUrls = [];
  // jsdom has no object URLs; the engine makes one per file a page shows.
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    madeUrls.push(blob as Blob);
    return `blob:test/${madeUrls.length}`;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
});

afterEach(() => {
  instance?.destroy();
  instance = undefined;
  vi.restoreAllMocks();
});

/** Opens the book as the reader does and renders its first chapter's text. */
async function firstChapter(bytes: ArrayBuffer): Promise<{ book: OpenedBook; text: string }> {
  instance = await openEpubInstance(bytes);
  const book = instance as unknown as OpenedBook;
  await book.opened;
  return { book, text: await book.spine.get(0).render(book.load.bind(book)) };
}

describe('the bounded EPUB engine', () => {
  it('unpacks only the picture a chapter shows, never the 1 GiB one the package merely lists', async () => {
    let text = '';
    const growth = await peakGrowth(async () => {
      ({ text } = await firstChapter(bytesOf(unusedEntryEpub())));
    });
    expect(text).toContain(hostileLine);
    expect(text).toContain('src="blob:test/1"');
    expect(madeUrls.map((blob) => blob.size)).toEqual([expect.any(Number)]);
    expect(madeUrls[0]!.size).toBeLessThan(1024);
    expect(growth).toBeLessThan(generousGrowth);
  });

  it('refuses a shown picture larger than a part may be before it inflates, and shows the chapter without it', async () => {
    let opened: { book: OpenedBook; text: string } | undefined;
    const growth = await peakGrowth(async () => {
      opened = await firstChapter(bytesOf(largeNeededEntryEpub()));
    });
    expect(opened!.text).toContain(hostileLine);
    expect(opened!.text).toContain('src="../images/large.png"');
    expect(madeUrls).toEqual([]);
    await expect(opened!.book.archive.createUrl('/EPUB/images/large.png')).rejects.toBeInstanceOf(EpubPartTooLarge);
    expect(growth).toBeLessThan(generousGrowth);
  });

  it.each([
    ['a chapter of 128 MiB', largeChapterEpub, 'This book cannot be opened because one of its files is too large.'],
    ['a chapter that declares 4 KiB and inflates to 4 GiB', chapterBombEpub, /^This book cannot be opened\. It may be damaged/],
  ])('fails the import check of %s with its message', async (_case, make, message) => {
    const growth = await peakGrowth(async () => {
      await expect(prepareImportDocument(bytesOf(make()), 'epub')).rejects.toThrow(message);
    });
    expect(growth).toBeLessThan(generousGrowth);
  });

  it('tells the reader when the chapter to show is too large', async () => {
    await expect(firstChapter(bytesOf(largeChapterEpub()))).rejects.toThrow(
      'This book cannot be opened because one of its files is too large.',
    );
  });
});

describe('a chapter and its style sheets as the frame gets them', () => {
  /** The text of the sheet made at `address`. */
  const sheetAt = (address: string) => madeUrls[Number(/^blob:test\/(\d+)$/.exec(address)![1]) - 1]!.text();

  it('opens a book whose sheet names its own file and imports a sheet that imports it back', async () => {
    const { text } = await firstChapter(bytesOf(shapedEpub()));
    const sheet = /<link [^>]*href="(blob:test\/\d+)"/.exec(text)?.[1];
    expect(sheet).toBeDefined();
    const basic = await sheetAt(sheet!);
    expect(basic).toContain(' * basic.css\n');
    const theme = /@import url\("(blob:test\/\d+)"\)/.exec(basic)?.[1];
    expect(basic).toMatch(/url\("blob:test\/\d+"\)/);
    // The sheet that imports basic.css back keeps the address as written: the cycle ends there.
    expect(await sheetAt(theme!)).toContain('@import "basic.css";');
  });

  it('replaces the addresses of references only, never the words of the text that spell them', async () => {
    const { text } = await firstChapter(bytesOf(shapedEpub({ cycle: false })));
    expect(text).toContain(namingLine);
    expect(text).toMatch(/<img src="blob:test\/\d+"/);
  });

  it('hands the inline style text over as the book wrote it', async () => {
    const { text } = await firstChapter(bytesOf(shapedEpub({ cycle: false })));
    expect(text).toContain('pre > code { color: rgb(1, 2, 3); } p[title="a&b"] { margin: 0; }');
  });
});


/** The copies the engine makes of `bytes`, as it makes them. */
function engineCopies(bytes: ArrayBuffer): ArrayBuffer[] {
  const copies: ArrayBuffer[] = [];
  const buffers = Object.getPrototypeOf(bytes) as ArrayBuffer;
  const slice = buffers.slice;
  vi.spyOn(buffers, 'slice').mockImplementation(function (this: ArrayBuffer, begin?: number, end?: number) {
    const made = slice.call(this, begin, end);
    if (this === bytes) copies.push(made);
    return made;
  });
  return copies;
}

describe('the book\'s bytes in the engine', () => {
  it('frees the engine\'s own copy when the book is destroyed, and leaves the caller\'s whole', async () => {
    const bytes = bytesOf(shapedEpub({ cycle: false }));
    const size = bytes.byteLength;
    const copies = engineCopies(bytes);
    expect((await firstChapter(bytes)).text).toContain(namingLine);
    expect(copies.map((copy) => copy.byteLength)).toEqual([size]);
    instance!.destroy();
    instance = undefined;
    expect([copies[0]!.byteLength, bytes.byteLength]).toEqual([0, size]);
  });

  it('lets go of its copy only once the reads under way have ended: a book closed mid-read reads nothing let go', async () => {
    const uncaught: unknown[] = [];
    const heard = (event: ErrorEvent) => uncaught.push(event.error);
    window.addEventListener('error', heard);
    const bytes = bytesOf(shapedEpub({ cycle: false }));
    const size = bytes.byteLength;
    const copies = engineCopies(bytes);
    try {
      const opened = await openEpubInstance(bytes);
      const book = opened as unknown as OpenedBook;
      await book.opened;
      // The chapter's entry starts inflating, and the reader closes the book in the same task.
      const url = (book.spine.get(0) as unknown as { url: string }).url;
      const reading = book.archive.getText(url)!.then(
        (text) => text,
        (error: unknown) => String(error),
      );
      opened.destroy();
      expect(copies[0]!.byteLength).toBe(size);
      expect(await reading).toContain(namingLine);
      // The library's tasks have all run.
      await new Promise((settled) => setTimeout(settled, 50));
      expect(uncaught).toEqual([]);
      expect(copies[0]!.byteLength).toBe(0);
    } finally {
      window.removeEventListener('error', heard);
    }
  });
});
