// Picking one document in the native host; a plain browser uses its file input instead.
import { invoke } from '../host/ipc';
import { translate } from '../l10n';
import { isNativeMac } from '../host/platform';
import { cleanImportName, isSupportedName, supportedExtensions } from './importNames';

export interface PickedDocument {
  /** Shown to the reader; gives the title and the road. */
  name: string;
  /** Handed unchanged to the host's copy. */
  uri: string;
}

/** What the macOS host's own picker answers. */
interface MacPick {
  cancelled?: boolean;
  path?: string;
  name?: string;
}

const androidMimeTypes = [
  'application/pdf',
  'application/epub+zip',
  'application/vnd.tervalon+json',
  'application/x-marginpkg',
  'application/json',
  'application/octet-stream',
  'application/zip',
];

function isAndroid(): boolean {
  return typeof navigator !== 'undefined' && /android/i.test(navigator.userAgent ?? '');
}

function unsupported(): Error {
  return new Error(translate('import.unsupported'));
}

async function pickOnMac(): Promise<PickedDocument | null> {
  const picked = await invoke<MacPick>('plugin:native-auth|pick_document');
  if (picked.cancelled) return null;
  if (!picked.path || !picked.name || !isSupportedName(picked.name)) throw unsupported();
  return { name: picked.name, uri: picked.path };
}

/** Null when the reader cancelled; an unsupported pick is an error, not a null. */
export async function pickDocument(): Promise<PickedDocument | null> {
  if (isNativeMac()) return pickOnMac();
  const filter = {
    name: translate('app.1ee4e22b2e6e'),
    extensions: isAndroid() ? androidMimeTypes : [...supportedExtensions],
  };
  const path = await invoke<string | null>('plugin:dialog|open', {
    options: { multiple: false, directory: false, fileAccessMode: 'copy', filters: [filter] },
  });
  if (!path) return null;
  const name = await invoke<string>('plugin:path|basename', { path });
  if (!isSupportedName(name)) throw unsupported();
  return { name: cleanImportName(name), uri: path };
}
