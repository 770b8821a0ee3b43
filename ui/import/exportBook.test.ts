// "Export book" from the library: a download in a plain browser, the host's
// save dialog inside the host, and the one notice every failure ends in.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { commitNewBook } from '../store/changeLog';
import type { Book, MapNode } from '../store/types';
import { answerBesideWrites, type BesideWrites } from '../testing/besideWrites';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { exportBook } from './exportBook';
import { packagePieceBytes } from './hostFiles';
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

  it('fails for a book whose stored document is shorter than its record, downloading nothing', async () => {
    await commitNewBook({ ...book, bytes: document.slice(0, 8) }, [root]);
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click');
    const { shown, host } = notices();
    await exportBook({ ...book, bytes: new ArrayBuffer(0) }, host);
    expect(shown).toEqual(['Export failed: The book’s file on this device is incomplete.']);
    expect(click).not.toHaveBeenCalled();
    click.mockRestore();
  });
});

describe('exporting inside the host', () => {
  let bridge: FakeBridge;
  let place: BesideWrites;
  let file: ArrayBuffer;
  const listed: Book = { ...book, bytes: new ArrayBuffer(0), filePath: `books/${book.id}.bin` };
  const saved = '/home/reader/Notes.tervalon';
  const writes = () => bridge.calls.filter((call) => call.cmd === 'plugin:fs|write_beside');
  /** The package file as the commit put it in place. */
  const writtenText = () => place.placed ?? '';
  /** Nothing was put in place, the write beside was ended, and nothing the place held was removed. */
  const expectNothingPlaced = (discarded: number) => {
    expect([place.placed, place.discarded]).toEqual([null, discarded]);
    expect(bridge.commands()).not.toContain('plugin:fs|remove');
  };

  beforeEach(() => {
    file = document;
    bridge = installFakeBridge({
      book_file_size: () => file.byteLength,
      read_book_range: (payload) => {
        const { offset, length } = payload as { offset: number; length: number };
        return nodeRealmBuffer(file.slice(offset, offset + length));
      },
      local_storage: (payload) => {
        const { action } = payload as { action: string };
        if (action === 'get') return { key: 'indexeddb-migrated', value: true };
        return [root];
      },
      'plugin:dialog|save': () => '/home/reader/Notes.tervalon',
    });
    place = answerBesideWrites(bridge);
  });
  afterEach(uninstallFakeBridge);

  it("reads the book's file and writes the package where the save dialog says", async () => {
    const { shown, host } = notices();
    await exportBook(listed, host);
    expect(bridge.calls.find((call) => call.cmd === 'read_book_range')!.payload).toMatchObject({ path: listed.filePath });
    expect(bridge.calls.find((call) => call.cmd === 'plugin:dialog|save')!.payload).toMatchObject({ options: { defaultPath: fileName } });
    expect(writes().every((write) => write.options?.headers?.['Tervalon-Path'] === saved)).toBe(true);
    const written = JSON.parse(writtenText());
    expect(Buffer.from(written.documentBase64, 'base64').toString()).toBe('%PDF-1.7 a small document');
    expect(written.nodes).toEqual([root]);
    expect(shown).toEqual([exported]);
  });

  it('never holds a large book whole: it is read and written in pieces of a few megabytes', async () => {
    const large = new Uint8Array(2 * packagePieceBytes + 5);
    for (let at = 0; at < large.length; at += 1) large[at] = (at * 7919) % 251;
    file = large.buffer;
    const { shown, host } = notices();
    await exportBook({ ...listed, size: large.length }, host);
    expect(shown).toEqual([exported]);
    const reads = bridge.calls.filter((call) => call.cmd === 'read_book_range').map((call) => (call.payload as { length: number }).length);
    expect(Math.max(...reads)).toBeLessThanOrEqual(packagePieceBytes);
    expect(writes().length).toBeGreaterThan(3);
    expect(Math.max(...writes().map((write) => (write.payload as Uint8Array).byteLength))).toBeLessThanOrEqual((packagePieceBytes / 3) * 4);
    const written = JSON.parse(writtenText());
    expect(Buffer.from(written.documentBase64, 'base64').equals(Buffer.from(large))).toBe(true);
    expect(written.nodes).toEqual([root]);
  });

  it.each([
    ['a write refused after the first ends the write beside, and the place keeps what it held', 2, 1],
    ['a first write refused leaves the place as it was, with no write to end', 1, 0],
  ])('%s', async (_case, refused, discarded) => {
    const write = bridge.handlers['plugin:fs|write_beside']!;
    let count = 0;
    bridge.handlers['plugin:fs|write_beside'] = (bytes, options) => {
      count += 1;
      if (count === refused) throw 'failed to write file at path: /home/reader/Notes.tervalon with error: No space left on device (os error 28)';
      return write(bytes, options);
    };
    const { shown, host } = notices();
    await exportBook(listed, host);
    expect(shown).toEqual(['Export failed: There is not enough free space in the place chosen.']);
    expectNothingPlaced(discarded);
  });

  it.each([
    ['a cancelled dialog shows nothing', () => void (bridge.handlers['plugin:dialog|save'] = () => null), []],
    [
      'a map past its bound on cards, refused before the save dialog',
      () => {
        const cards = Array.from({ length: 20_001 }, (_, n) => ({ ...root, id: `c${n}`, parentId: 'root' }));
        bridge.handlers.local_storage = (payload) =>
          (payload as { action: string }).action === 'get' ? { key: 'indexeddb-migrated', value: true } : [root, ...cards];
      },
      ["Export failed: This book's map has more than 20,000 cards."],
    ],
  ])('%s', async (_case, arrange, expected) => {
    arrange();
    const { shown, host } = notices();
    await exportBook(listed, host);
    expect(shown).toEqual(expected);
    if (expected.length === 0) expect(bridge.commands()).not.toContain('plugin:fs|write_beside');
    if (expected[0]?.includes('20,000')) expect(bridge.commands()).not.toContain('plugin:dialog|save');
  });

  // The host's file errors end in the system's code; the reader is told what it means for them.
  it.each([
    ['No space left on device (os error 28)', 'There is not enough free space in the place chosen.'],
    ['Disk quota exceeded (os error 122)', 'There is not enough free space in the place chosen.'],
    ['File too large (os error 27)', 'The file is too large for the place chosen. Choose another place.'],
    ['Permission denied (os error 13)', 'The app is not allowed to write to the place chosen. Choose another place.'],
    ['Operation not permitted (os error 1)', 'The app is not allowed to write to the place chosen. Choose another place.'],
    ['Read-only file system (os error 30)', 'The app is not allowed to write to the place chosen. Choose another place.'],
    ['Input/output error (os error 5)', 'The file could not be written to the place chosen.'],
    ['not a regular file', 'The file could not be written to the place chosen.'],
  ])('a write refused with "%s" is told as: %s', async (error, told) => {
    bridge.handlers['plugin:fs|write_beside'] = () => {
      throw `failed to open file at path: ${saved} with error: ${error}`;
    };
    const { shown, host } = notices();
    await exportBook(listed, host);
    expect(shown).toEqual([`Export failed: ${told}`]);
  });

  // The host's read errors end in the system's code too: the reader is told whether the book's file is gone or unreadable.
  describe("a book file that can't be read", () => {
    const missing = 'Export failed: The book’s file is missing from this device.';
    const unreadable = 'Export failed: The book’s file on this device cannot be read.';

    it.each([
      ['No such file or directory (os error 2)', missing],
      [`failed to open file at path: ${listed.filePath} with error: No such file or directory (os error 2)`, missing],
      ['Not a directory (os error 20)', missing],
      ['Permission denied (os error 13)', unreadable],
      ['Is a directory (os error 21)', unreadable],
      ['not a regular file', unreadable],
    ])('refused with "%s" is told as: %s, before the save dialog shows', async (error, told) => {
      bridge.handlers.book_file_size = () => {
        throw error;
      };
      const { shown, host } = notices();
      await exportBook(listed, host);
      expect(shown).toEqual([told]);
      expect(bridge.commands()).not.toContain('plugin:dialog|save');
    });

    it('refused while it is written ends the export in those words, with nothing put in place', async () => {
      file = new Uint8Array(2 * packagePieceBytes + 5).buffer;
      bridge.handlers.read_book_range = (payload) => {
        const { offset, length } = payload as { offset: number; length: number };
        if (offset >= packagePieceBytes) throw 'Input/output error (os error 5)';
        return nodeRealmBuffer(file.slice(offset, offset + length));
      };
      const { shown, host } = notices();
      await exportBook({ ...listed, size: file.byteLength }, host);
      expect(shown).toEqual([unreadable]);
      expect(writes().length).toBeGreaterThan(1);
      expectNothingPlaced(1);
    });
  });

  describe('a book file shorter than its record', () => {
    const incomplete = 'Export failed: The book’s file on this device is incomplete.';

    it('is refused before the save dialog shows', async () => {
      file = document.slice(0, document.byteLength - 1);
      const { shown, host } = notices();
      await exportBook(listed, host);
      expect(shown).toEqual([incomplete]);
      expect(bridge.commands()).not.toContain('plugin:dialog|save');
    });

    it('cut short while it is written ends the export, with nothing put in place', async () => {
      const large = new Uint8Array(2 * packagePieceBytes + 5);
      file = large.buffer;
      bridge.handlers.read_book_range = (payload) => {
        const { offset, length } = payload as { offset: number; length: number };
        // The file loses its end after its size was read.
        return nodeRealmBuffer(file.slice(offset, Math.min(offset + length, packagePieceBytes + 7)));
      };
      const { shown, host } = notices();
      await exportBook({ ...listed, size: large.length }, host);
      expect(shown).toEqual([incomplete]);
      expectNothingPlaced(1);
    });
  });
});
