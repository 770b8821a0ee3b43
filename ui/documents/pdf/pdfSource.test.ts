// @vitest-environment node
// Opening a host book file by ranges: the engine gets exactly the bytes it
// asks for, no more of the file crosses the bridge than the pages need, and a
// file that cannot be read fails the load instead of leaving it waiting.
import { closeSync, copyFileSync, mkdirSync, openSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { makeRealDocuments, type RealDocuments } from '../../import/testing/realDocuments';
import { installNativeStoreHost, type NativeStoreHost } from '../../store/contract/nativeStoreHost';
import { bookBytesInFlight, bookFileReader, bookPieceBytes } from '../../host/bookBytes/bookReads';
import { PDFDataRangeTransport } from 'pdfjs-dist';
import { loadPdf, wholeBookBytes } from './loadPdf';
import { createHeldRanges } from './heldRanges';
import type { BookFileReader, ReadPieces, ReadRange, ReadRanges } from '../../host/bookBytes/bookReads';
import { BookFileRangeTransport, largestJoinedAnswer, largestReadAhead, rangeChunkBytes, readExactRange } from './pdfSource';
import { boundedEngineWorker } from './testing/boundedEngine';

// The engine's build for older environments runs under Node, adapted as the build adapts the page's.
vi.mock('pdfjs-dist', async () => (await import('./testing/boundedEngine')).boundedEngineDisplay());

const MiB = 1024 * 1024;

let documents: RealDocuments;
let host: NativeStoreHost;
beforeAll(async () => {
  vi.stubGlobal('window', globalThis);
  documents = makeRealDocuments('pdf');
  globalThis.pdfjsWorker = await boundedEngineWorker();
}, 60_000);
afterAll(() => vi.unstubAllGlobals());
afterEach(async () => {
  await host?.uninstall();
});

/** A library file of the host, with its reader on the store's road, as the session hands it to the engine. */
function libraryFile(name: string): BookFileReader {
  host = installNativeStoreHost({ withStore: false });
  mkdirSync(join(host.dataDir, 'books'), { recursive: true });
  copyFileSync(join(documents.folder, name), join(host.dataDir, 'books', 'book.bin'));
  return bookFileReader('books/book.bin', documents.bytes(name).byteLength);
}

/**
 * A library file of one page whose content stream carries `padding` bytes of
 * comment lines, which the engine must read whole to draw the page.
 */
function heavyPageFile(padding: number): BookFileReader {
  host = installNativeStoreHost({ withStore: false });
  mkdirSync(join(host.dataDir, 'books'), { recursive: true });
  const fd = openSync(join(host.dataDir, 'books', 'book.bin'), 'w');
  let at = 0;
  const write = (text: string) => (at += writeSync(fd, text));
  const offsets: number[] = [];
  const object = (body: string) => {
    offsets.push(at);
    write(`${offsets.length} 0 obj\n${body}\nendobj\n`);
  };
  write('%PDF-1.4\n');
  object('<< /Type /Catalog /Pages 2 0 R >>');
  object('<< /Type /Pages /Kids [3 0 R] /Count 1 >>');
  object('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>');
  const line = `%${'x'.repeat(1022)}\n`;
  object(`<< /Length ${padding + 4} >>\nstream\n${line.repeat(padding / line.length)}0 g\n\nendstream`);
  const xref = at;
  write(`xref\n0 5\n0000000000 65535 f \n${offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('')}`);
  write(`trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  closeSync(fd);
  return bookFileReader('books/book.bin', at);
}

/** The lengths the page read of the file, by range and by ranges joined in one call. */
const rangeReads = () =>
  host.bridge.calls.flatMap((call) => {
    if (call.cmd === 'read_book_range') return [(call.payload as { length: number }).length];
    if (call.cmd === 'read_book_ranges') return (call.payload as { ranges: [number, number][] }).ranges.map(([, length]) => length);
    return [];
  });

/** The ranges the transport hands the engine, as the engine's listener hears them. */
function onRanges(transport: BookFileRangeTransport, listener: (begin: number, chunk: Uint8Array) => void) {
  transport.transportReady((message: { type: string; begin: number; chunk: Uint8Array }) => {
    if (message.type === 'range') listener(message.begin, message.chunk);
  });
}

describe('a host book file read in ranges', () => {
  it('opens as the same document, reading a small part of a large file for its first page', async () => {
    const file = libraryFile('source2e.pdf');
    const whole = await loadPdf(documents.bytes('source2e.pdf')).promise;
    const load = loadPdf(file);
    const pdf = await load.promise;
    try {
      expect(pdf.numPages).toBe(whole.numPages);
      const [ranged, direct] = await Promise.all([pdf.getPage(1), whole.getPage(1)]);
      const text = async (page: typeof ranged) => (await page.getTextContent()).items.map((item) => ('str' in item ? item.str : ''));
      expect(await text(ranged)).toEqual(await text(direct));
      const read = rangeReads().reduce((sum, length) => sum + length, 0);
      expect(read).toBeLessThan(file.size / 2);
      expect(host.bridge.commands()).not.toContain('plugin:fs|read_file');
    } finally {
      await load.destroy();
      await whole.loadingTask.destroy();
    }
  });

  it('reads a small book whole behind its first page, so that its later pages wait for no read', async () => {
    // A book no other case reads: the page keeps what it read of its books.
    const file = libraryFile('ctex.pdf');
    expect(file.size).toBeLessThan(wholeBookBytes);
    const load = loadPdf(file);
    try {
      const pdf = await load.promise;
      await pdf.getPage(1);
      const read = () => rangeReads().reduce((sum, length) => sum + length, 0);
      await vi.waitFor(() => expect(read()).toBeGreaterThanOrEqual(file.size), { timeout: 20_000, interval: 50 });
      const calls = host.bridge.calls.length;
      const last = await pdf.getPage(pdf.numPages);
      expect((await last.getTextContent()).items.length).toBeGreaterThan(0);
      expect(host.bridge.calls.slice(calls).map((call) => call.cmd)).toEqual([]);
    } finally {
      await load.destroy();
    }
  });

  it('reopens a book at a middle page without reading its file again', async () => {
    const file = libraryFile('source2e.pdf');
    const middlePageText = async () => {
      const load = loadPdf(file);
      try {
        const page = await (await load.promise).getPage(610);
        return (await page.getTextContent()).items.map((item) => ('str' in item ? item.str : '')).join('');
      } finally {
        await load.destroy();
      }
    };
    const first = await middlePageText();
    expect(first).toContain('\\');
    host.bridge.calls.length = 0;
    expect(await middlePageText()).toBe(first);
    expect(rangeReads()).toEqual([]);
  });

  it('ends its reads of a large range with the load, though the engine has not let go of them yet', async () => {
    // Long enough that the calls under way when the load is let go end well before the page does.
    const file = heavyPageFile(64 * MiB);
    const plain = host.bridge.handlers.read_book_range!;
    let asked = 0;
    let held: (() => void) | undefined;
    const heldBack = new Promise<void>((resolve) => (held = resolve));
    let answering = 0;
    host.bridge.handlers.read_book_range = async (payload, options) => {
      asked += (payload as { length: number }).length;
      answering += 1;
      try {
        // Deep in the page's stream: the answers wait until the load is let go.
        if (asked > 4 * MiB) await heldBack;
        return await plain(payload, options);
      } finally {
        answering -= 1;
      }
    };
    const load = loadPdf(file);
    const page = await (await load.promise).getPage(1);
    page.getOperatorList().catch(() => undefined);
    await vi.waitFor(() => expect(asked).toBeGreaterThan(4 * MiB), { timeout: 30_000 });
    // Not awaited: the engine answers the end only once its reads are over.
    void load.destroy();
    const askedAtEnd = asked;
    held!();
    await vi.waitFor(() => expect(answering).toBe(0), { timeout: 30_000 });
    // The calls already under way (the page's budget of book bytes in flight), no more.
    expect(asked - askedAtEnd).toBeLessThanOrEqual(bookBytesInFlight);
    expect(asked).toBeLessThan(file.size / 2);
  });

  it('draws a page whose content is one range of tens of megabytes, handed to the engine in pieces it joins itself', async () => {
    const file = heavyPageFile(40 * MiB);
    // Measured as handed: the engine takes each piece's buffer away to its worker.
    const sizes: number[] = [];
    const handOn = PDFDataRangeTransport.prototype.onDataRange;
    const handed = vi.spyOn(PDFDataRangeTransport.prototype, 'onDataRange').mockImplementation(function (
      this: PDFDataRangeTransport,
      begin: number,
      chunk: Uint8Array | null,
    ) {
      sizes.push(chunk?.byteLength ?? 0);
      handOn.call(this, begin, chunk);
    });
    const load = loadPdf(file);
    try {
      const page = await (await load.promise).getPage(1);
      expect((await page.getOperatorList()).fnArray.length).toBeGreaterThan(0);
      expect(sizes.reduce((sum, size) => sum + size, 0)).toBeGreaterThan(40 * MiB);
      expect(Math.max(...sizes)).toBeLessThanOrEqual(bookPieceBytes);
    } finally {
      handed.mockRestore();
      await load.destroy();
    }
    // Parsing 40 MiB of content is seconds of one core's work: beside the
    // other suites on a busy machine it took 23 s, which is no fault.
  }, 120_000);

  it('fails the load with the read error, after one more try, instead of waiting for ever', async () => {
    const file = libraryFile('usrguide.pdf');
    host.bridge.handlers.read_book_range = () => {
      throw 'Input/output error (os error 5)';
    };
    const load = loadPdf(file);
    await expect(load.promise).rejects.toBe('Input/output error (os error 5)');
    expect(rangeReads().length).toBe(2);
    await load.destroy();
  });
});

describe('reading an exact range', () => {
  const fakeFile = (size: number, path = 'books/a.bin') => {
    const reads: [number, number][] = [];
    const joined: (readonly [number, number])[][] = [];
    // Byte i of the file is i % 251, so a piece put in the wrong place shows. One
    // period is laid and then copied over doubling lengths: setting megabytes a
    // byte at a time takes seconds on a busy machine.
    const bytesOf = (offset: number, length: number) => {
      const bytes = new Uint8Array(Math.max(0, Math.min(size, offset + length) - offset));
      for (let index = 0; index < Math.min(251, bytes.length); index += 1) bytes[index] = (offset + index) % 251;
      for (let laid = 251; laid < bytes.length; laid *= 2) bytes.copyWithin(laid, 0, laid);
      return bytes;
    };
    const read: ReadRange = async (offset, length) => {
      reads.push([offset, length]);
      return bytesOf(offset, length).buffer;
    };
    const readRanges: ReadRanges = async (ranges) => {
      joined.push([...ranges]);
      const pieces = ranges.map(([offset, length]) => bytesOf(offset, length));
      const all = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
      pieces.reduce((at, piece) => (all.set(piece, at), at + piece.length), 0);
      return all.buffer;
    };
    const pieceReads: [number, number][] = [];
    // In pieces of a megabyte, as the store's road answers.
    const readPieces: ReadPieces = async (offset, length, onPiece) => {
      pieceReads.push([offset, length]);
      const end = Math.min(size, offset + length);
      for (let at = offset; at < end; at += MiB) onPiece(bytesOf(at, Math.min(MiB, end - at)));
      return Math.max(0, end - offset);
    };
    const file: BookFileReader = { path, size, read, readRanges, readPieces };
    return { file, read, readRanges, reads, joined, pieceReads };
  };
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('reads a range of any size in one read of its reader, which cuts it into calls, and tries a failed read once more', async () => {
    const { read: fileRead, reads } = fakeFile(8 * MiB);
    let failOnce = true;
    const read: ReadRange = async (offset, length, options) => {
      if (failOnce) {
        failOnce = false;
        throw 'Input/output error (os error 5)';
      }
      return fileRead(offset, length, options);
    };
    const bytes = await readExactRange(read, 100, 6 * MiB);
    expect(reads).toEqual([[100, 6 * MiB - 100]]);
    expect([bytes.byteLength, bytes[0], bytes.at(-1)]).toEqual([6 * MiB - 100, 100 % 251, (6 * MiB - 1) % 251]);
  });

  it('refuses a file shorter than its record says', async () => {
    const { read } = fakeFile(1000);
    await expect(readExactRange(read, 900, 1100)).rejects.toThrow('The book file ended before byte 1100');
  });

  it('reads ahead while the requests follow on, and joins the scattered requests of one moment in one call', async () => {
    const size = 4 * MiB + 100;
    const { file, reads, joined } = fakeFile(size);
    const transport = new BookFileRangeTransport(file, () => undefined);
    const delivered: [number, number, number][] = [];
    onRanges(transport, (begin, chunk) => delivered.push([begin, chunk.byteLength, chunk[0]!]));
    const unit = rangeChunkBytes;
    // The engine parsing on through the file: each request starts where the bytes it has end, once they came.
    let at = 0;
    while (at < 4 * MiB) {
      transport.requestDataRange(at, at + unit);
      await nextTurn();
      at = reads.at(-1)![0] + reads.at(-1)![1];
    }
    expect(reads[0]).toEqual([0, unit]);
    expect(reads.length).toBeLessThan(20);
    expect(Math.max(...reads.map(([, length]) => length))).toBe(unit + largestReadAhead);
    expect(delivered.map(([begin, length]) => [begin, length])).toEqual(reads);
    // Scattered requests (page objects) read their unit each, in one call; the last one stops at the file's end.
    const scattered = [
      [2 * unit, unit],
      [100 * unit, unit],
      [4 * MiB, 100],
      [3 * unit, unit],
    ] as const;
    delivered.length = 0;
    for (const [begin, length] of scattered) transport.requestDataRange(begin, begin + (length === 100 ? unit : length));
    await nextTurn();
    await nextTurn();
    expect(joined).toEqual([scattered]);
    expect(delivered).toEqual(scattered.map(([begin, length]) => [begin, length, begin % 251]));
  });

  it('answers the ranges of a file read before from what it holds, reading only the units it does not hold', async () => {
    const size = 4 * MiB + 100;
    const unit = rangeChunkBytes;
    const held = createHeldRanges({ unitBytes: unit, limitBytes: MiB, largestKept: 64 * unit });
    const open = (path: string) => {
      const file = fakeFile(size, path);
      const transport = new BookFileRangeTransport(file.file, () => undefined, held);
      const delivered: [number, number, number, number][] = [];
      onRanges(transport, (begin, chunk) => delivered.push([begin, chunk.byteLength, chunk[0]!, chunk.at(-1)!]));
      const ask = async (...ranges: [number, number][]) => {
        for (const [begin, end] of ranges) transport.requestDataRange(begin, end);
        await nextTurn();
        await nextTurn();
      };
      return { ...file, ask, delivered };
    };
    const piece = (begin: number, end: number) => [begin, end - begin, begin % 251, (end - 1) % 251];
    const scattered: [number, number][] = [
      [4 * MiB, size],
      [100 * unit, 101 * unit],
      [2 * unit, 3 * unit],
    ];
    const first = open('books/a.bin');
    await first.ask(...scattered);
    expect(first.joined).toEqual([scattered.map(([begin, end]) => [begin, end - begin])]);

    // The same file opened again: no read for what the first open read, the same bytes.
    const again = open('books/a.bin');
    await again.ask(...scattered);
    expect([again.reads, again.joined]).toEqual([[], []]);
    expect(again.delivered).toEqual(scattered.map(([begin, end]) => piece(begin, end)));
    // A range partly held: only its unit not held is read, and the engine gets the range in one piece.
    again.delivered.length = 0;
    await again.ask([2 * unit, 4 * unit]);
    expect(again.reads).toEqual([[3 * unit, unit]]);
    expect(again.delivered).toEqual([piece(2 * unit, 4 * unit)]);

    // Another file of the same size shares nothing with it.
    const other = open('books/b.bin');
    await other.ask(...scattered);
    expect(other.joined.length).toBe(1);
  });

  it('hands a long range to the engine in pieces as they come, reading on from where a failed read stopped and no further than the range', async () => {
    const unit = rangeChunkBytes;
    const fake = fakeFile(20 * MiB);
    let handed = 0;
    const readPieces: ReadPieces = (offset, length, onPiece, options) =>
      fake.file.readPieces(
        offset,
        length,
        (piece) => {
          handed += 1;
          if (handed === 3) throw 'Input/output error (os error 5)';
          onPiece(piece);
        },
        options,
      );
    const failures: unknown[] = [];
    const transport = new BookFileRangeTransport({ ...fake.file, readPieces }, (error) => failures.push(error));
    const delivered: [number, number, number][] = [];
    onRanges(transport, (begin, chunk) => delivered.push([begin, chunk.byteLength, chunk[0]!]));
    // The unit before it: the long range follows on, where a short one would read ahead.
    transport.requestDataRange(0, unit);
    await vi.waitFor(() => expect(delivered.length).toBe(1));
    delivered.length = 0;
    transport.requestDataRange(unit, unit + 10 * MiB);
    await vi.waitFor(() => expect(delivered.reduce((sum, [, length]) => sum + length, 0)).toBe(10 * MiB));
    expect(failures).toEqual([]);
    expect(fake.pieceReads).toEqual([
      [unit, 10 * MiB],
      [unit + 2 * MiB, 8 * MiB],
    ]);
    expect(delivered).toEqual(Array.from({ length: 10 }, (_, index) => [unit, MiB, (unit + index * MiB) % 251]));
    expect(10 * MiB).toBeGreaterThan(largestJoinedAnswer);
  });

  it('hands the units it holds inside a long range as copies, which the engine may take away', async () => {
    const unit = rangeChunkBytes;
    const held = createHeldRanges({ unitBytes: unit, limitBytes: MiB, largestKept: 64 * unit });
    const fake = fakeFile(8 * MiB);
    const transport = new BookFileRangeTransport(fake.file, () => undefined, held);
    const delivered: [number, number, number][] = [];
    // The engine takes each piece's buffer to its worker.
    onRanges(transport, (begin, chunk) => {
      delivered.push([begin, chunk.byteLength, chunk[0]!]);
      structuredClone(chunk.buffer, { transfer: [chunk.buffer] });
    });
    transport.requestDataRange(2 * MiB, 2 * MiB + unit);
    await vi.waitFor(() => expect(delivered.length).toBe(1));
    for (let round = 0; round < 2; round += 1) {
      delivered.length = 0;
      transport.requestDataRange(MiB, 7 * MiB);
      await vi.waitFor(() => expect(delivered.reduce((sum, [, length]) => sum + length, 0)).toBe(6 * MiB));
      expect(delivered).toEqual([
        [MiB, MiB, MiB % 251],
        [MiB, unit, (2 * MiB) % 251],
        ...[0, 1, 2, 3, 4].map((index) => [MiB, index < 4 ? MiB : MiB - unit, (2 * MiB + unit + index * MiB) % 251]),
      ]);
    }
  });

  it('holds at most its bound, dropping the units used longest ago, and keeps no read larger than it keeps', () => {
    const unit = 100;
    const file = { path: 'books/a.bin', size: 10_000 };
    const held = createHeldRanges({ unitBytes: unit, limitBytes: 4 * unit, largestKept: 3 * unit });
    const isHeld = (begin: number) => held.parts(file, begin, begin + unit)[0]!.bytes !== undefined;
    // Whole units only: the half units at either end of a read are not kept.
    held.keep(file, 50, new Uint8Array(2 * unit));
    expect([0, 100, 200].map(isHeld)).toEqual([false, true, false]);
    held.keep(file, 200, new Uint8Array(2 * unit));
    // The oldest unit, used again, outlives the one kept after it.
    expect(isHeld(100)).toBe(true);
    held.keep(file, 400, new Uint8Array(2 * unit));
    expect([100, 200, 300, 400, 500].map(isHeld)).toEqual([true, false, true, true, true]);
    expect(held.heldBytes()).toBe(4 * unit);
    held.keep(file, 1000, new Uint8Array(4 * unit));
    expect(isHeld(1000)).toBe(false);
    // The short last unit of the file is kept too.
    held.keep(file, 9_900, new Uint8Array(100));
    expect(held.parts(file, 9_900, 10_000)).toEqual([{ begin: 9_900, end: 10_000, bytes: new Uint8Array(100) }]);
    // A range past the file's end is left to the read, which says where the file ended.
    expect(held.parts(file, 9_900, 10_100)).toEqual([{ begin: 9_900, end: 10_100 }]);
  });

  it('tries a joined read once more, then fails the load with its error', async () => {
    const failures: unknown[] = [];
    let calls = 0;
    const readRanges: ReadRanges = async () => {
      calls += 1;
      throw 'Input/output error (os error 5)';
    };
    const file = { ...fakeFile(MiB).file, readRanges };
    const transport = new BookFileRangeTransport(file, (error) => failures.push(error));
    transport.requestDataRange(0, rangeChunkBytes);
    transport.requestDataRange(4 * rangeChunkBytes, 5 * rangeChunkBytes);
    await vi.waitFor(() => expect(failures).toEqual(['Input/output error (os error 5)']));
    expect(calls).toBe(2);
  });

  it('delivers nothing to the engine once it has aborted', async () => {
    let answer: (bytes: ArrayBuffer) => void = () => {};
    const read: ReadRange = () => new Promise((resolve) => (answer = resolve));
    const failures: unknown[] = [];
    const transport = new BookFileRangeTransport({ ...fakeFile(10).file, read }, (error) => failures.push(error));
    const delivered = vi.fn();
    onRanges(transport, delivered);
    transport.requestDataRange(0, 10);
    await nextTurn();
    transport.abort();
    answer(new ArrayBuffer(10));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(delivered).not.toHaveBeenCalled();
    expect(failures).toEqual([]);
  });
});
