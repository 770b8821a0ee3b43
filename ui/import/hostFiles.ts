// Plain file operations of the native host on paths the reader picked, and
// the host's copy of a picked document into the library's books folder.
import { fileWriteHeaders, invoke } from '../host/ipc';
import { readBookFile, removeBookFile, toArrayBuffer } from '../store/bookFiles';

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

/** The host's reply: the copy's path relative to the application data directory, and its size. */
type ImportedDocument = [string, number];

export interface ReadLimit {
  maxBytes: number;
  tooLarge(): Error;
}

export interface NativeCopy {
  filePath: string;
  bytes: ArrayBuffer;
}

/**
 * Copies a picked document to books/<bookId>.bin and reads the copy back. A
 * copy larger than `maxBytes` is removed unread, failing with `tooLarge`.
 */
export async function importNativeDocument(uri: string, bookId: string, limit?: ReadLimit): Promise<NativeCopy> {
  const [filePath, size] = await invoke<ImportedDocument>('import_native_document', { uri, id: bookId });
  try {
    if (limit && size > limit.maxBytes) throw limit.tooLarge();
    return { filePath, bytes: await readBookFile(filePath) };
  } catch (error) {
    await removeBookFile(filePath).catch(() => undefined);
    throw error;
  }
}
