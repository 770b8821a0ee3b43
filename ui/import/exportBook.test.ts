// "Export book" from the library: a download in a plain browser, the host's
// save dialog inside the host, and the one notice every failure ends in.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commitNewBook } from '../store/changeLog';
import type { Book, MapNode } from '../store/types';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { exportBook } from './exportBook';
import { nodeRealmBuffer } from './testing/nodeRealm';

const exported = 'The book and reading work have been exported.';
const document = new TextEncoder().encode('%PDF-1.7 a small document').buffer as ArrayBuffer;
const book: Book = {
  id: 'c0000000-0000-4000-8000-000000000001',
  title: 'Notes: "draft" 1/2',
  filename: 'notes.pdf',
  format: 'pdf',
  sha256: 'ab'.repeat(32),
  size: document.byteLength,
  bytes: document,
  createdAt: 1,
  updatedAt: 2,
};
const root: MapNode = { id: 'root', bookId: book.id, parentId: null, order: 0, title: 'Notes', createdAt: 1, updatedAt: 2 };
// 5 March 2025, 14:07:09.045 local time
const exportTime = new Date(2025, 2, 5, 14, 7, 9, 45);
const fileName = 'Notes_ _draft_ 1_2_20250305_140709_045.tervalon';

function notices() {
  const shown: string[] = [];
  return { shown, host: { showNotice: (text: string) => void shown.push(text) } };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout'] });
  vi.setSystemTime(exportTime);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('exporting in a plain browser', () => {
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
  });

  it('downloads the package under its stamped name and frees its URL a second later', async () => {
    await commitNewBook(book, [root]);
    const packages: Blob[] = [];
    const revoked: string[] = [];
    vi.stubGlobal('URL', {
      createObjectURL: (file: Blob) => {
        packages.push(file);
        return 'blob:package';
      },
      revokeObjectURL: (url: string) => revoked.push(url),
    });
    const clicked: { href: string; download: string }[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.getAttribute('href')!, download: this.download });
    });
    const { shown, host } = notices();
    await exportBook(book, host);
    click.mockRestore();

    expect(clicked).toEqual([{ href: 'blob:package', download: fileName }]);
    expect(shown).toEqual([exported]);
    const written = JSON.parse(await packages[0]!.text());
    expect(written.book.title).toBe(book.title);
    expect(written.nodes).toEqual([root]);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1000);
    expect(revoked).toEqual(['blob:package']);
  });

  it('fails for a book whose document is not on this device', async () => {
    const { shown, host } = notices();
    await exportBook({ ...book, bytes: new ArrayBuffer(0) }, host);
    expect(shown).toEqual(['Export failed: The source document is not available on this device.']);
  });
});

describe('exporting inside the host', () => {
  let bridge: FakeBridge;
  const listed: Book = { ...book, bytes: new ArrayBuffer(0), filePath: `books/${book.id}.bin` };

  beforeEach(() => {
    bridge = installFakeBridge({
      book_file_size: () => document.byteLength,
      read_book_range: (payload) => {
        const { offset, length } = payload as { offset: number; length: number };
        return nodeRealmBuffer(document.slice(offset, offset + length));
      },
      local_storage: (payload) => {
        const { action } = payload as { action: string };
        if (action === 'get') return { key: 'indexeddb-migrated', value: true };
        return [root];
      },
      'plugin:dialog|save': () => '/home/reader/Notes.tervalon',
      'plugin:fs|write_file': () => null,
    });
  });
  afterEach(uninstallFakeBridge);

  it("reads the book's file and writes the package where the save dialog says", async () => {
    const { shown, host } = notices();
    await exportBook(listed, host);
    expect(bridge.calls.find((call) => call.cmd === 'read_book_range')!.payload).toMatchObject({ path: listed.filePath });
    expect(bridge.calls.find((call) => call.cmd === 'plugin:dialog|save')!.payload).toMatchObject({ options: { defaultPath: fileName } });
    const write = bridge.calls.find((call) => call.cmd === 'plugin:fs|write_file')!;
    expect(write.options?.headers).toMatchObject({ 'Tervalon-Path': '/home/reader/Notes.tervalon' });
    const written = JSON.parse(new TextDecoder().decode(write.payload as ArrayBuffer));
    expect(Buffer.from(written.documentBase64, 'base64').toString()).toBe('%PDF-1.7 a small document');
    expect(written.nodes).toEqual([root]);
    expect(shown).toEqual([exported]);
  });

  it.each([
    ['a cancelled dialog shows nothing', () => void (bridge.handlers['plugin:dialog|save'] = () => null), []],
    [
      'a refused write',
      () =>
        void (bridge.handlers['plugin:fs|write_file'] = () => {
          throw 'failed to open file at path: /home/reader/Notes.tervalon with error: Permission denied (os error 13)';
        }),
      ['Export failed: failed to open file at path: /home/reader/Notes.tervalon with error: Permission denied (os error 13)'],
    ],
    [
      'a map past its bound on cards, refused before the save dialog',
      () => {
        const cards = Array.from({ length: 20_001 }, (_, n) => ({ ...root, id: `c${n}`, parentId: 'root' }));
        bridge.handlers.local_storage = (payload) =>
          (payload as { action: string }).action === 'get' ? { key: 'indexeddb-migrated', value: true } : [root, ...cards];
      },
      ["Export failed: This book's map has more than 20,000 cards."],
    ],
    [
      "a book file that can't be read",
      () =>
        void (bridge.handlers.book_file_size = () => {
          throw 'failed to open file at path: books/x.bin with error: No such file or directory (os error 2)';
        }),
      ['Export failed: failed to open file at path: books/x.bin with error: No such file or directory (os error 2)'],
    ],
  ])('%s', async (_case, arrange, expected) => {
    arrange();
    const { shown, host } = notices();
    await exportBook(listed, host);
    expect(shown).toEqual(expected);
    if (expected.length === 0) expect(bridge.commands()).not.toContain('plugin:fs|write_file');
    if (expected[0]?.includes('20,000')) expect(bridge.commands()).not.toContain('plugin:dialog|save');
  });
});
