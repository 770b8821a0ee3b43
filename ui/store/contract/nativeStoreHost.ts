// The host's store and file commands on the shared fake bridge: `local_storage`
// goes to the real native store through its harness, the file plugin's commands
// to a temporary application data directory.
import { createHash } from 'node:crypto';
import { closeSync, fstatSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { InvokeOptions } from '../../host/ipc';
import { installFakeBridge, type BridgeHandler, type FakeBridge } from '../../testing/fakeBridge';
import type { StorageRequest } from '../types';
import { StoreCli } from './storeCli';

// The host's bounds on one call of a book file's ranges.
const hostRangeBytes = 4 * 1024 * 1024;
const hostRangesPerCall = 4096;

export const storeCliPath: string | undefined = process.env.TERVALON_STORE_CLI || undefined;

export interface NativeStoreHost {
  /** The calls made and the answering commands; wrap a handler to delay or fail its command. */
  readonly bridge: FakeBridge;
  readonly dataDir: string;
  readonly cli: StoreCli | undefined;
  /** The `local_storage` requests made, in order. */
  storageRequests(): StorageRequest[];
  /** Relative paths of the files under books/. */
  bookFiles(): string[];
  readBytes(path: string): number[];
  uninstall(): Promise<void>;
}

type FsArgs = { path: string; options?: { baseDir?: number; recursive?: boolean } };

function toBuffer(payload: unknown): Buffer {
  if (ArrayBuffer.isView(payload)) return Buffer.from(payload.buffer, payload.byteOffset, payload.byteLength);
  if (Object.prototype.toString.call(payload) === '[object ArrayBuffer]') return Buffer.from(payload as ArrayBuffer);
  throw new Error('write_file needs raw bytes');
}

/**
 * Each of [offset, length] of the file, as far as the file reaches, one after
 * another. Only those bytes are read, as the host does: reading a whole book
 * for each of the engine's many small ranges put megabytes fresh in memory
 * each time, seconds of a busy machine's time per page opened.
 */
function readParts(file: string, ranges: readonly (readonly [number, number])[], whole: boolean): ArrayBuffer {
  const handle = openSync(file, 'r');
  try {
    const size = fstatSync(handle).size;
    const lengths = ranges.map(([offset, length]) => {
      if (whole && offset + length > size) throw `The book file ended before byte ${offset + length}`;
      return Math.max(0, Math.min(length, size - offset));
    });
    const bytes = new Uint8Array(lengths.reduce((sum, length) => sum + length, 0));
    let at = 0;
    ranges.forEach(([offset], index) => {
      at += readSync(handle, bytes, at, lengths[index]!, offset);
    });
    return bytes.buffer;
  } finally {
    closeSync(handle);
  }
}

/** Without the harness (`withStore` false) only the file commands answer. */
export function installNativeStoreHost({ withStore = true } = {}): NativeStoreHost {
  if (withStore && !storeCliPath) throw new Error('TERVALON_STORE_CLI is not set');
  const dataDir = mkdtempSync(join(tmpdir(), 'tervalon-store-'));
  const cli = withStore && storeCliPath ? new StoreCli(storeCliPath, join(dataDir, 'tervalon.sqlite')) : undefined;
  const inDataDir = (path: string) => join(dataDir, path);

  const fileCommands: Record<string, BridgeHandler> = {
    'plugin:fs|mkdir': (payload) => {
      const { path, options } = payload as FsArgs;
      mkdirSync(inDataDir(path), { recursive: options?.recursive ?? false });
    },
    'plugin:fs|write_file': (payload, options?: InvokeOptions) => {
      const path = options?.headers?.['Tervalon-Path'] ?? '';
      writeFileSync(inDataDir(path), toBuffer(payload));
    },
    // A copy made in the page's realm, as the bridge's fetch would hand it over.
    'plugin:fs|read_file': (payload) => new Uint8Array(readFileSync(inDataDir((payload as FsArgs).path))).buffer,
    'plugin:fs|remove': (payload) => {
      rmSync(inDataDir((payload as FsArgs).path));
    },
    // The app's own reads of book files in parts, within the host's bounds (it refuses paths outside books/).
    read_book_range: (payload) => {
      const { path, offset, length } = payload as { path: string; offset: number; length: number };
      if (!path.startsWith('books/')) throw `Only files in the library's books folder can be read in parts: ${path}`;
      if (length > hostRangeBytes) throw 'A range of a book file may hold at most 4 MiB';
      return readParts(inDataDir(path), [[offset, length]], false);
    },
    read_book_ranges: (payload) => {
      const { path, ranges } = payload as { path: string; ranges: [number, number][] };
      if (!path.startsWith('books/')) throw `Only files in the library's books folder can be read in parts: ${path}`;
      if (ranges.length > hostRangesPerCall) throw 'A call may ask for at most 4096 ranges of a book file';
      if (ranges.reduce((sum, [, length]) => sum + length, 0) > hostRangeBytes) throw 'A range of a book file may hold at most 4 MiB';
      return readParts(inDataDir(path), ranges, true);
    },
    book_file_size: (payload) => {
      const { path } = payload as { path: string };
      if (!path.startsWith('books/')) throw `Only files in the library's books folder can be read in parts: ${path}`;
      return statSync(inDataDir(path)).size;
    },
    hash_book_file: (payload) => {
      const { path } = payload as { path: string };
      if (!path.startsWith('books/')) throw `Only files in the library's books folder can be read in parts: ${path}`;
      const bytes = readFileSync(inDataDir(path));
      return { size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') };
    },
  };
  const storeCommand: Record<string, BridgeHandler> = cli
    ? {
        local_storage: (payload) => {
          const { action, args } = payload as StorageRequest;
          return cli.request(action, args);
        },
      }
    : {};
  const bridge = installFakeBridge({ ...storeCommand, ...fileCommands });

  return {
    bridge,
    dataDir,
    cli,
    storageRequests: () =>
      bridge.calls.filter((call) => call.cmd === 'local_storage').map((call) => call.payload as StorageRequest),
    bookFiles() {
      try {
        return readdirSync(join(dataDir, 'books'))
          .map((name) => `books/${name}`)
          .sort();
      } catch {
        return [];
      }
    },
    readBytes(path) {
      return Array.from(readFileSync(inDataDir(path)));
    },
    async uninstall() {
      bridge.uninstall();
      await cli?.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
