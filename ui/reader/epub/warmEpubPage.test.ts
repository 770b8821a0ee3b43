// The tiny book that the library lays out ahead of the first EPUB: it must
// be a book the engine and the import check take as any other, or the
// warm-up fails quietly at every start and the first book pays again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { prepareImportDocument } from '../../import/importChecks';
import { openEpubInstance, type EpubBookInstance } from '../../documents/epub/epubEngine';
import { tinyEpub, warmEpubPage } from './warmEpubPage';

interface EngineBook {
  opened: Promise<unknown>;
  spine: { get(index: number): { render(load: (url: string) => Promise<unknown>): Promise<string> } };
  load(url: string): Promise<unknown>;
}

let instance: EpubBookInstance | undefined;

beforeEach(() => {
  // jsdom has no object URLs; the engine makes one for the chapter's sheet.
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:test/sheet');
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
});

afterEach(() => {
  instance?.destroy();
  instance = undefined;
  vi.restoreAllMocks();
});

describe('the tiny EPUB of the warm-up', () => {
  it('opens as a reader opens a book, its chapter with its text and its sheet, and passes the import check', async () => {
    const bytes = await tinyEpub();
    instance = await openEpubInstance(bytes);
    const book = instance as unknown as EngineBook;
    await book.opened;
    const chapter = await book.spine.get(0).render(book.load.bind(book));
    expect(chapter).toContain('Aa Bb Cc');
    expect(chapter).toContain('href="blob:test/sheet"');
    await expect(prepareImportDocument(bytes, 'epub')).resolves.toBeDefined();
  });

  it('fails when stopped before its page is laid out, and leaves nothing in the page', async () => {
    const before = document.body.innerHTML;
    const stopping = new AbortController();
    const warming = warmEpubPage(stopping.signal);
    stopping.abort();
    await expect(warming).rejects.toMatchObject({ name: 'AbortError' });
    expect(document.body.innerHTML).toBe(before);
  });
});
