// A ZIP directory read by hand before the ZIP library unpacks anything, so
// that an archive too large, too crowded or malformed is refused without
// inflating a byte; and every entry unpacked afterwards is held to the size
// and CRC-32 that directory recorded for it, and to a largest size.
import type JSZip from 'jszip';
import { crc32Update } from './crc32';
import { maxPackageBytes } from './packageBound';
import { libraryEntryName } from './zipNames';

export interface ZipLimits {
  /** Bytes of the archive itself. */
  archive: number;
  /** Bytes one entry declares. */
  entry: number;
  /** Bytes all entries declare together. */
  total: number;
  /** Entries the directory lists. */
  entries: number;
}

/** A MarginNote package: everything in it is read, so its declarations are held to the limits at once. */
export const packageLimits: ZipLimits = {
  archive: maxPackageBytes,
  entry: 268_435_456,
  total: 2_147_483_648,
  entries: 1000,
};

/** An entry that declares, or inflates to, more than the largest size allowed. */
export class ZipEntryTooLarge extends Error {
  constructor() {
    super('ZIP entry too large');
    this.name = 'ZipEntryTooLarge';
  }
}

const endRecordSignature = 0x06054b50;
const headerSignature = 0x02014b50;
const endRecordSize = 22;
const longestComment = 65_535;
const headerSize = 46;

export interface RecordedEntry {
  crc32: number;
  size: number;
}

/** Entry name to what the directory recorded of it. */
export type ZipDirectory = ReadonlyMap<string, RecordedEntry>;

function findEndRecord(view: DataView): number {
  const last = view.byteLength - endRecordSize;
  const first = Math.max(0, last - longestComment);
  for (let at = last; at >= first; at -= 1) {
    if (view.getUint32(at, true) === endRecordSignature) return at;
  }
  throw new Error('Invalid ZIP directory');
}

export function readZipDirectory(bytes: ArrayBuffer | Uint8Array, limits: ZipLimits = packageLimits): ZipDirectory {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (data.byteLength > limits.archive) throw new Error('Package too large');
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const end = findEndRecord(view);
  const count = view.getUint16(end + 10, true);
  if (count === 0 || count > limits.entries) throw new Error('Too many entries');

  const entries = new Map<string, RecordedEntry>();
  let at = view.getUint32(end + 16, true);
  let total = 0;
  for (let index = 0; index < count; index += 1) {
    if (at + headerSize > end || view.getUint32(at, true) !== headerSignature) throw new Error('Invalid ZIP entry');
    const size = view.getUint32(at + 24, true);
    total += size;
    if (size > limits.entry || total > limits.total) throw new Error('Package too large');
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const nameStart = at + headerSize;
    const extraStart = nameStart + nameLength;
    if (extraStart > data.byteLength) throw new Error('Invalid ZIP entry');
    const name = libraryEntryName(
      data.subarray(nameStart, extraStart),
      view.getUint16(at + 8, true),
      data.subarray(extraStart, extraStart + extraLength),
    );
    entries.set(name, { crc32: view.getUint32(at + 16, true), size });
    at = extraStart + extraLength + view.getUint16(at + 32, true);
  }
  return entries;
}

/** The ZIP library's stream of one entry, which it does not declare. */
interface EntryStream {
  on(event: 'data', listener: (chunk: Uint8Array) => void): EntryStream;
  on(event: 'error', listener: (error: unknown) => void): EntryStream;
  on(event: 'end', listener: () => void): EntryStream;
  pause(): EntryStream;
  resume(): EntryStream;
}

type StreamingEntry = JSZip.JSZipObject & { internalStream(type: 'uint8array'): EntryStream };

function storedName(entry: JSZip.JSZipObject): string {
  return entry.unsafeOriginalName ?? entry.name;
}

/**
 * The entry's contents. An entry declaring more than `largest` bytes is
 * refused before it inflates; the others are counted while they inflate and
 * stopped as soon as they pass the size their directory header declared: a
 * small entry never inflates into gigabytes. The ZIP library names an entry
 * by its local header; one the directory does not know by that name (the two
 * headers disagree) declared nothing the directory's bounds counted, and is
 * refused unread.
 */
export function readCheckedEntry(
  entry: JSZip.JSZipObject,
  directory: ZipDirectory,
  largest: number = packageLimits.entry,
): Promise<Uint8Array> {
  const recorded = directory.get(storedName(entry));
  if (!recorded) return Promise.reject(new Error('Corrupt ZIP entry'));
  if (recorded.size > largest) return Promise.reject(new ZipEntryTooLarge());
  const allowed = recorded.size;
  return new Promise((resolve, reject) => {
    const chunks: Uint8Array[] = [];
    let length = 0;
    let crc = 0xffffffff;
    let stopped = false;
    const stop = (error: Error) => {
      stopped = true;
      stream.pause();
      chunks.length = 0;
      reject(error);
    };
    const stream = (entry as StreamingEntry).internalStream('uint8array');
    stream
      .on('data', (chunk) => {
        if (stopped) return;
        length += chunk.byteLength;
        if (length > allowed) {
          stop(new Error('Corrupt ZIP entry'));
          return;
        }
        crc = crc32Update(crc, chunk);
        chunks.push(chunk);
      })
      .on('error', (error) => {
        if (!stopped) stop(error instanceof Error ? error : new Error(String(error)));
      })
      .on('end', () => {
        if (stopped) return;
        if ((crc ^ 0xffffffff) >>> 0 !== recorded.crc32 || length !== recorded.size) {
          reject(new Error('Corrupt ZIP entry'));
          return;
        }
        const contents = new Uint8Array(length);
        let at = 0;
        for (const chunk of chunks) {
          contents.set(chunk, at);
          at += chunk.byteLength;
        }
        resolve(contents);
      })
      .resume();
  });
}
