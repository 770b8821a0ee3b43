// ZIP archives written byte by byte, for the archives no ZIP library would
// write: sizes and checksums that lie, directories that point astray,
// entries that inflate far past what they declare.
import { deflateRawSync } from 'node:zlib';
import { crc32 } from '../zipArchive';

export interface RawEntry {
  name: string;
  /** The bytes as stored: deflated when `method` is 8. */
  stored: Uint8Array;
  method: 0 | 8;
  crc32: number;
  /** The uncompressed size the headers declare. */
  size: number;
}

export function zipEntry(name: string, contents: Uint8Array | string, deflate = true): RawEntry {
  const bytes = typeof contents === 'string' ? new TextEncoder().encode(contents) : contents;
  return {
    name,
    stored: deflate ? new Uint8Array(deflateRawSync(bytes)) : bytes,
    method: deflate ? 8 : 0,
    crc32: crc32(bytes),
    size: bytes.length,
  };
}

class Bytes {
  readonly parts: number[] = [];
  u16(value: number) {
    this.parts.push(value & 0xff, (value >> 8) & 0xff);
  }
  u32(value: number) {
    this.parts.push(value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, (value >>> 24) & 0xff);
  }
  add(bytes: Uint8Array | number[]) {
    for (const byte of bytes) this.parts.push(byte);
  }
  /** The fields that local and central headers share, from the method to the name's length. */
  entryFields(entry: RawEntry, nameLength: number) {
    this.u16(entry.method);
    this.u32(0);
    this.u32(entry.crc32);
    this.u32(entry.stored.length);
    this.u32(entry.size);
    this.u16(nameLength);
  }
}

export interface ZipOptions {
  comment?: Uint8Array;
  /** The entry count the end record declares, when it should lie. */
  declaredCount?: number;
}

export function writeZip(entries: readonly RawEntry[], options: ZipOptions = {}): Uint8Array {
  const names = entries.map((entry) => new TextEncoder().encode(entry.name));
  const locals: Uint8Array[] = [];
  const offsets: number[] = [];
  let at = 0;
  entries.forEach((entry, i) => {
    const header = new Bytes();
    header.u32(0x04034b50);
    header.u16(20);
    header.u16(0x0800);
    header.entryFields(entry, names[i]!.length);
    header.u16(0);
    header.add(names[i]!);
    offsets.push(at);
    const local = new Uint8Array(header.parts.length + entry.stored.length);
    local.set(header.parts);
    local.set(entry.stored, header.parts.length);
    locals.push(local);
    at += local.length;
  });
  const directory = new Bytes();
  entries.forEach((entry, i) => {
    directory.u32(0x02014b50);
    directory.u16(20);
    directory.u16(20);
    directory.u16(0x0800);
    directory.entryFields(entry, names[i]!.length);
    directory.u16(0);
    directory.u16(0);
    directory.u16(0);
    directory.u16(0);
    directory.u32(0);
    directory.u32(offsets[i]!);
    directory.add(names[i]!);
  });
  const comment = options.comment ?? new Uint8Array(0);
  const end = new Bytes();
  end.u32(0x06054b50);
  end.u16(0);
  end.u16(0);
  const count = options.declaredCount ?? entries.length;
  end.u16(count);
  end.u16(count);
  end.u32(directory.parts.length);
  end.u32(at);
  end.u16(comment.length);
  end.add(comment);
  const result = new Uint8Array(at + directory.parts.length + end.parts.length);
  let offset = 0;
  for (const local of locals) {
    result.set(local, offset);
    offset += local.length;
  }
  result.set(directory.parts, offset);
  result.set(end.parts, offset + directory.parts.length);
  return result;
}

/**
 * A deflated entry that declares `declared` bytes and inflates to `gibibytes`
 * GiB of zeros: one flushed run of 16 MiB deflated once and repeated.
 */
export function zipBombEntry(name: string, declared: number, gibibytes = 4): RawEntry {
  const run = new Uint8Array(deflateRawSync(new Uint8Array(16 * 1024 * 1024), { finishFlush: 3 /* Z_FULL_FLUSH */ }));
  const repeats = gibibytes * 64;
  const stored = new Uint8Array(run.length * repeats + 2);
  for (let i = 0; i < repeats; i += 1) stored.set(run, i * run.length);
  // A final empty block with fixed codes ends the stream.
  stored.set([0x03, 0x00], run.length * repeats);
  return { name, stored, method: 8, crc32: 0, size: declared };
}

/** Where the i-th central directory header starts. */
export function directoryHeaderAt(zip: Uint8Array, index: number): number {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  let at = zip.length - 22;
  while (view.getUint32(at, true) !== 0x06054b50) at -= 1;
  let header = view.getUint32(at + 16, true);
  for (let i = 0; i < index; i += 1) {
    header += 46 + view.getUint16(header + 28, true) + view.getUint16(header + 30, true) + view.getUint16(header + 32, true);
  }
  return header;
}
