import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  readBookFile,
  readBookPieces,
  readBookRange,
  readBookRanges,
  removeBookFile,
  writeBookFile,
} from './bookFiles';
import { bookBytesInFlight, bookPieceBytes, bookRangesPerCall } from '../host/bookBytes/bookReads';
import { errorText } from '../host/errorText';
import { ipcBridgeProperty, type BookBytesRequest, type IpcBridge } from '../host/ipc';
import { byteList, bytes } from './contract/fixtures';
import { installNativeStoreHost, type NativeStoreHost } from './contract/nativeStoreHost';

describe('book files', () => {
  let host: NativeStoreHost;
  beforeEach(() => {
    host = installNativeStoreHost({ withStore: false });
  });
  afterEach(() => host.uninstall());

  it('writes under books/ (creating it) and reads back exactly the written bytes', async () => {
    const path = await writeBookFile('b1', bytes([0, 1, 2, 255]));
    expect(path).toMatch(/^books\/b1-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.bin$/);
    const read = await readBookFile(path);
    expect(read).toBeInstanceOf(ArrayBuffer);
    expect(byteList(read)).toEqual([0, 1, 2, 255]);
    expect(host.bridge.commands()).toEqual(['plugin:fs|mkdir', 'plugin:fs|write_file', 'book_file_size', 'read_book_range']);
  });

  it('gives every write its own file, also for the same prefix and bytes', async () => {
    const first = await writeBookFile('b1', bytes([1]));
    const second = await writeBookFile('b1', bytes([1]));
    expect(first).not.toBe(second);
    expect(host.bookFiles()).toEqual([first, second].sort());
  });

  it('removes a partly written file and fails with the write error', async () => {
    const write = host.bridge.handlers['plugin:fs|write_file']!;
    host.bridge.handlers['plugin:fs|write_file'] = async (payload, options) => {
      await write(payload, options);
      throw 'No space left on device (os error 28)';
    };
    const failure = await writeBookFile('b1', bytes([1, 2])).catch(errorText);
    expect(failure).toBe('No space left on device (os error 28)');
    expect(host.bookFiles()).toEqual([]);
    expect(host.bridge.commands().at(-1)).toBe('plugin:fs|remove');
  });

  it.each([
    ['a list of byte values', [4, 5, 6]],
    ['a view into a larger buffer', new Uint8Array(Uint8Array.from([9, 4, 5, 6, 9]).buffer, 1, 3)],
  ])('turns a reply of %s into a buffer of exactly the file', async (_kind, reply) => {
    host.bridge.handlers.book_file_size = () => 3;
    host.bridge.handlers.read_book_range = () => reply;
    const read = await readBookFile('books/x.bin');
    expect(read.byteLength).toBe(3);
    expect(byteList(read)).toEqual([4, 5, 6]);
  });

  it("fails with the plugin's error for a file that is not there", async () => {
    await expect(removeBookFile('books/missing.bin').catch(errorText)).resolves.toMatch(/ENOENT/);
    await expect(readBookFile('books/missing.bin').catch(errorText)).resolves.toMatch(/ENOENT/);
  });
});

describe('book bytes in flight', () => {
  let host: NativeStoreHost;
  let asked: number;
  let mostAsked: number;
  let largestCall: number;
  const file = 'books/large.bin';
  const content = Uint8Array.from({ length: 3 * bookPieceBytes + 5 }, (_, i) => (i * 7) % 251);

  beforeEach(() => {
    host = installNativeStoreHost({ withStore: false });
    mkdirSync(join(host.dataDir, 'books'), { recursive: true });
    writeFileSync(join(host.dataDir, 'books', 'large.bin'), content);
    asked = 0;
    mostAsked = 0;
    largestCall = 0;
    // Every read call counted from its asking to its answer, which comes a turn later.
    for (const command of ['read_book_range', 'read_book_ranges'] as const) {
      const answer = host.bridge.handlers[command]!;
      host.bridge.handlers[command] = async (payload) => {
        const { length, ranges } = payload as { length?: number; ranges?: [number, number][] };
        const bytes = length ?? ranges!.reduce((sum, [, size]) => sum + size, 0);
        largestCall = Math.max(largestCall, bytes);
        asked += bytes;
        mostAsked = Math.max(mostAsked, asked);
        await new Promise((resolve) => setTimeout(resolve, 0));
        asked -= bytes;
        return answer(payload);
      };
    }
  });
  afterEach(() => host.uninstall());

  it('reads a whole file and long ranges in calls the host answers, never through the file plugin', async () => {
    const same = (a: ArrayBuffer, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b.buffer, b.byteOffset, b.byteLength));
    expect(same(await readBookFile(file), content)).toBe(true);
    expect(host.bridge.commands()).not.toContain('plugin:fs|read_file');
    expect(host.bridge.commands().filter((command) => command === 'read_book_range')).toHaveLength(4);
    // A range past the file's end gives what there is, as one call does.
    expect(same(await readBookRange(file, bookPieceBytes, 4 * bookPieceBytes), content.subarray(bookPieceBytes))).toBe(true);
    expect(largestCall).toBe(bookPieceBytes);
  });

  it('keeps the bytes asked for within the budget however many reads come at once', async () => {
    const reads = Array.from({ length: 12 }, (_, i) =>
      i % 2 === 0
        ? readBookRange(file, 0, content.length).then((bytes) => bytes.byteLength)
        : readBookRanges(file, [[1, bookPieceBytes + 10], [0, 3]]).then((bytes) => bytes.byteLength),
    );
    const lengths = await Promise.all(reads);
    expect(lengths).toEqual(reads.map((_, i) => (i % 2 === 0 ? content.length : bookPieceBytes + 13)));
    expect(mostAsked).toBeGreaterThan(bookPieceBytes);
    expect(mostAsked).toBeLessThanOrEqual(bookBytesInFlight);
  });

  it('asks for many ranges in calls of at most the ranges the host takes, their bytes in order', async () => {
    const ranges = Array.from({ length: 2 * bookRangesPerCall + 3 }, (_, i) => [(i * 13) % 1000, 2] as const);
    const long = [5, 2 * bookPieceBytes] as const;
    const bytes = Buffer.from(await readBookRanges(file, [...ranges, long]));
    const expected = Buffer.concat([...ranges, long].map(([offset, length]) => content.subarray(offset, offset + length)));
    expect(bytes.equals(expected)).toBe(true);
    const calls = host.bridge.calls.map((call) => call.payload as { ranges: [number, number][] }).filter((payload) => payload.ranges);
    expect(calls.length).toBeGreaterThanOrEqual(4);
    expect(Math.max(...calls.map((call) => call.ranges.length))).toBe(bookRangesPerCall);
    expect(Math.max(...calls.map((call) => call.ranges.reduce((sum, [, length]) => sum + length, 0)))).toBe(bookPieceBytes);
  });

  it('gives a stopped read no further call, and its turn to the next', async () => {
    const stop = new AbortController();
    const first = readBookRange(file, 0, content.length);
    // Its calls are told apart by their offsets; three pieces long.
    const stopped = readBookRange(file, 5, 3 * bookPieceBytes, { signal: stop.signal });
    stop.abort(new Error('closed'));
    await expect(stopped).rejects.toThrow('closed');
    await expect(first.then((bytes) => bytes.byteLength)).resolves.toBe(content.length);
    const offsets = host.bridge.calls.map((call) => (call.payload as { offset: number }).offset);
    expect(offsets.filter((offset) => offset % bookPieceBytes === 0)).toHaveLength(4);
    // Only the calls under way when it stopped, never its last piece.
    expect(offsets.filter((offset) => offset % bookPieceBytes === 5).length).toBeLessThan(3);
  });
});

describe('the host\'s road for book bytes', () => {
  let host: NativeStoreHost;
  afterEach(() => host.uninstall());

  it('carries every read where the host has one, each call with its stop, none through the door', async () => {
    host = installNativeStoreHost({ withStore: false });
    const content = Uint8Array.from({ length: 2 * bookPieceBytes + 7 }, (_, i) => (i * 3) % 251);
    mkdirSync(join(host.dataDir, 'books'), { recursive: true });
    writeFileSync(join(host.dataDir, 'books', 'road.bin'), content);
    const asked: { request: BookBytesRequest; signal?: AbortSignal }[] = [];
    // The road answers as the door's commands do.
    const door = (request: BookBytesRequest) =>
      host.bridge.handlers['ranges' in request ? 'read_book_ranges' : 'read_book_range']!(request) as Promise<ArrayBuffer>;
    (window as unknown as Record<string, IpcBridge>)[ipcBridgeProperty]!.bookBytes = async (request, signal) => {
      asked.push({ request, signal });
      return door(request);
    };
    const stop = new AbortController();
    const whole = Buffer.from(await readBookRange('books/road.bin', 0, content.length, { signal: stop.signal }));
    const joined = Buffer.from(await readBookRanges('books/road.bin', [[0, 2], [10, 3]]));
    expect(whole.equals(Buffer.from(content))).toBe(true);
    expect([...joined]).toEqual([...content.subarray(0, 2), ...content.subarray(10, 13)]);
    expect(asked.map(({ request }) => ('ranges' in request ? 'ranges' : request.length))).toEqual([
      bookPieceBytes,
      bookPieceBytes,
      7,
      'ranges',
    ]);
    expect(asked.slice(0, 3).every(({ signal }) => signal === stop.signal)).toBe(true);
    expect(host.bridge.commands()).toEqual([]);
  });

  it.each([
    ['the whole file', 0, 3 * bookPieceBytes + 9],
    ['a range the file ends inside', 7, 4 * bookPieceBytes],
    ['a range within the file', 3, 2 * bookPieceBytes + 1],
  ])('hands the pieces of %s on in the file\'s order, though the first call is answered last', async (_, offset, length) => {
    host = installNativeStoreHost({ withStore: false });
    const content = Uint8Array.from({ length: 3 * bookPieceBytes + 9 }, (_, i) => (i * 5) % 251);
    mkdirSync(join(host.dataDir, 'books'), { recursive: true });
    writeFileSync(join(host.dataDir, 'books', 'late.bin'), content);
    const door = (request: BookBytesRequest) =>
      host.bridge.handlers['ranges' in request ? 'read_book_ranges' : 'read_book_range']!(request) as Promise<ArrayBuffer>;
    let laterAnswered!: () => void;
    const later = new Promise<void>((resolve) => (laterAnswered = resolve));
    (window as unknown as Record<string, IpcBridge>)[ipcBridgeProperty]!.bookBytes = async (request) => {
      const answer = await door(request);
      if ('offset' in request && request.offset === offset) await later;
      else laterAnswered();
      return answer;
    };
    const expected = Buffer.from(content.subarray(offset, offset + length));
    const pieces: Buffer[] = [];
    const handed = await readBookPieces('books/late.bin', offset, length, (piece) => pieces.push(Buffer.from(piece)));
    expect(handed).toBe(expected.length);
    expect(Buffer.concat(pieces).equals(expected)).toBe(true);
    expect(pieces.every((piece) => piece.length <= bookPieceBytes)).toBe(true);
    expect(Buffer.from(await readBookRange('books/late.bin', offset, length)).equals(expected)).toBe(true);
  });
});

// The bounds of one call cross from the host's C++ to the page: each lives in
// one place on each side, and these two places agree.
describe('the bounds the page and the host share', () => {
  const header = (name: string) => readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../src/commands', name), 'utf8');
  /** A C++ constant written as a product of integer literals, e.g. `4ull * 1024 * 1024`. */
  const constant = (text: string, name: string) => {
    const found = new RegExp(`constexpr [\\w:]+ ${name} = ([\\d\\s*ul]+);`).exec(text);
    if (!found) throw new Error(`${name} is not a product of integers`);
    return found[1].split('*').reduce((product, factor) => product * Number(factor.trim().replace(/u?l*$/i, '')), 1);
  };

  it('asks for no more bytes or ranges in one call than the host answers, and as many', () => {
    const reads = header('book_file_reads.hpp');
    expect(bookPieceBytes).toBe(constant(reads, 'kMaxBookRange'));
    expect(bookRangesPerCall).toBe(constant(reads, 'kMaxBookRanges'));
  });

  it('keeps in flight (the worker\'s budget and the page\'s one call beside it) well within what the road holds of answers not yet sent', () => {
    expect((bookBytesInFlight + bookPieceBytes) * 2).toBeLessThanOrEqual(constant(header('book_road.hpp'), 'kMaxBookRoadUnsent'));
  });
});
