// Plain file operations of the native host on paths the reader picked, and
// the host's copy of a picked document into the library's books folder.
import { fileWriteHeaders, invoke } from '../host/ipc';
import { removeBookFile } from '../store/bookFiles';
import type { HostCopy } from './bookSource';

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

/** The host's refusal of a source past the `maxBytes` it was given. */
const hostTooLarge = 'The document is larger than its import allows';

/**
 * Copies a picked document to books/<bookId>.bin; the page reads of the copy
 * only what it needs, later. With a limit, the host refuses a source larger
 * than `maxBytes` before it copies a byte, and this fails with `tooLarge`; a
 * copy that still came out larger (an older host) is removed the same way.
 */
export async function importNativeDocument(uri: string, bookId: string, limit?: ReadLimit): Promise<HostCopy> {
  let copied: ImportedDocument;
  try {
    copied = await invoke<ImportedDocument>('import_native_document', { uri, id: bookId, ...(limit ? { maxBytes: limit.maxBytes } : {}) });
  } catch (error) {
    if (limit && error === hostTooLarge) throw limit.tooLarge();
    throw error;
  }
  const [path, size, sha256] = copied;
  if (limit && size > limit.maxBytes) {
    await removeBookFile(path).catch(() => undefined);
    throw limit.tooLarge();
  }
  return { path, size, sha256 };
}
