// The file plugin's commands as the interface uses them. Paths are relative
// to a base directory named by the plugin's code.
import { fileWriteHeaders, invoke } from '../host/ipc';

export const APP_DATA_DIR = 14;

export interface FileOptions {
  baseDir: number;
  [option: string]: unknown;
}

export function mkdir(path: string, options: FileOptions & { recursive?: boolean }): Promise<void> {
  return invoke<void>('plugin:fs|mkdir', { path, options });
}

/** The bytes travel as the raw request body, never as JSON; path and options ride in headers. */
export function writeFile(path: string, bytes: ArrayBuffer | Uint8Array, options: FileOptions): Promise<void> {
  return invoke<void>('plugin:fs|write_file', bytes, { headers: fileWriteHeaders(path, options) });
}

export function remove(path: string, options: FileOptions): Promise<void> {
  return invoke<void>('plugin:fs|remove', { path, options });
}
