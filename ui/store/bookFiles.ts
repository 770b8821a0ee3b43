// Book content inside the host: one file per write under books/ of the
// application data directory. Large books are read in byte ranges and hashed
// by the host: WebKit hands a page a reply at about 12 MiB/s, so a whole file
// of hundreds of megabytes would take many seconds on every read.
import { invoke } from '../host/ipc';

type FileCommands = typeof import('./fileCommands');

let fileCommands: Promise<FileCommands> | undefined;

function loadFileCommands(): Promise<FileCommands> {
  fileCommands ??= import('./fileCommands');
  return fileCommands;
}

export const isArrayBuffer = (value: unknown): value is ArrayBuffer =>
  Object.prototype.toString.call(value) === '[object ArrayBuffer]';

/**
 * The file plugin's answer to a read as one buffer of exactly the file: the
 * answer's own buffer when it covers just the file, else a copy. The plugin
 * answers raw bytes, a view of them, or a list of byte values.
 */
export function toArrayBuffer(reply: unknown): ArrayBuffer {
  if (isArrayBuffer(reply)) return reply;
  if (ArrayBuffer.isView(reply)) {
    const whole = reply.byteOffset === 0 && reply.byteLength === reply.buffer.byteLength;
    if (whole && isArrayBuffer(reply.buffer)) return reply.buffer;
    return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength).slice().buffer;
  }
  if (Array.isArray(reply)) return Uint8Array.from(reply as number[]).buffer;
  throw new TypeError('Unexpected file reply');
}

export async function readBookFile(path: string): Promise<ArrayBuffer> {
  const fs = await loadFileCommands();
  return toArrayBuffer(await fs.readFile(path, { baseDir: fs.APP_DATA_DIR }));
}

export async function removeBookFile(path: string): Promise<void> {
  const fs = await loadFileCommands();
  await fs.remove(path, { baseDir: fs.APP_DATA_DIR });
}

/**
 * Resolves only once the host has answered the write, which it does after the
 * file's bytes are flushed to disk: callers commit the record naming the file
 * after this, so a power cut cannot leave a record pointing at an empty file.
 */
export async function writeBookFile(prefix: string, bytes: ArrayBuffer | Uint8Array): Promise<string> {
  const fs = await loadFileCommands();
  await fs.mkdir('books', { baseDir: fs.APP_DATA_DIR, recursive: true });
  const path = `books/${prefix}-${crypto.randomUUID()}.bin`;
  try {
    await fs.writeFile(path, bytes, { baseDir: fs.APP_DATA_DIR });
  } catch (error) {
    await fs.remove(path, { baseDir: fs.APP_DATA_DIR }).catch(() => undefined);
    throw error;
  }
  return path;
}

/** Up to `length` bytes of a book file from `offset`; fewer at its end. */
export async function readBookRange(path: string, offset: number, length: number): Promise<ArrayBuffer> {
  return toArrayBuffer(await invoke('read_book_range', { path, offset, length }));
}

/** Several ranges of a book file in one call, each whole, their bytes one after another. */
export async function readBookRanges(path: string, ranges: readonly (readonly [number, number])[]): Promise<ArrayBuffer> {
  return toArrayBuffer(await invoke('read_book_ranges', { path, ranges: ranges.map(([offset, length]) => [offset, length]) }));
}

/**
 * The file's length as the host finds it. A book's record says how long its
 * document is, but a record synchronised from another device may describe
 * another copy, or nothing real: reading by ranges trusts only the file.
 */
export function bookFileSize(path: string): Promise<number> {
  return invoke<number>('book_file_size', { path });
}

export interface BookFileDigest {
  size: number;
  /** Lower-case hex SHA-256 of the whole file. */
  sha256: string;
}

/** The host reads the file and hashes it; nothing but the digest crosses the bridge. */
export function hashBookFile(path: string): Promise<BookFileDigest> {
  return invoke<BookFileDigest>('hash_book_file', { path });
}
