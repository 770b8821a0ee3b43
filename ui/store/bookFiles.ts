// Book content inside the host: one file per write under books/ of the
// application data directory, hashed by the host. Its bytes are read on the
// page's one road for them (ui/host/bookBytes).
export {
  bookFileReader,
  bookFileSize,
  isArrayBuffer,
  openBookFileReader,
  readBookFile,
  readBookPieces,
  readBookRange,
  readBookRanges,
  type ReadOptions,
} from '../host/bookBytes/bookReads';
import { invoke } from '../host/ipc';

type FileCommands = typeof import('./fileCommands');

let fileCommands: Promise<FileCommands> | undefined;

function loadFileCommands(): Promise<FileCommands> {
  fileCommands ??= import('./fileCommands');
  return fileCommands;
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

export interface BookFileDigest {
  size: number;
  /** Lower-case hex SHA-256 of the whole file. */
  sha256: string;
}

/** The host reads the file and hashes it; nothing but the digest crosses the bridge. */
export function hashBookFile(path: string): Promise<BookFileDigest> {
  return invoke<BookFileDigest>('hash_book_file', { path });
}
