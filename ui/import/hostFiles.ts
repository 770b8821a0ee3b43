// Plain file operations of the native host on paths the reader picked, and
// the host's copy of a picked document into the library's books folder.
import { fileWriteHeaders, invoke } from '../host/ipc';
import { removeBookFile, toArrayBuffer } from '../store/bookFiles';
import type { HostCopy } from './bookSource';

export async function readPickedFile(path: string): Promise<ArrayBuffer> {
  return toArrayBuffer(await invoke('plugin:fs|read_file', { path }));
}

/** True when written, false when the reader closed the save dialog. */
export async function savePackageFile(suggestedName: string, bytes: ArrayBuffer | Uint8Array): Promise<boolean> {
  const path = await invoke<string | null>('plugin:dialog|save', {
    options: { defaultPath: suggestedName, filters: [{ name: 'Tervalon package', extensions: ['tervalon'] }] },
  });
  if (!path) return false;
  await invoke('plugin:fs|write_file', bytes, { headers: fileWriteHeaders(path) });
  return true;
}

/**
 * The host's reply: the copy's path relative to the application data
 * directory, its size, and the SHA-256 of the bytes copied.
 */
type ImportedDocument = [string, number, string];

export interface ReadLimit {
  maxBytes: number;
  tooLarge(): Error;
}

/**
 * Copies a picked document to books/<bookId>.bin; the page reads of the copy
 * only what it needs, later. A copy larger than `maxBytes` is removed,
 * failing with `tooLarge`.
 */
export async function importNativeDocument(uri: string, bookId: string, limit?: ReadLimit): Promise<HostCopy> {
  const [path, size, sha256] = await invoke<ImportedDocument>('import_native_document', { uri, id: bookId });
  if (limit && size > limit.maxBytes) {
    await removeBookFile(path).catch(() => undefined);
    throw limit.tooLarge();
  }
  return { path, size, sha256 };
}
