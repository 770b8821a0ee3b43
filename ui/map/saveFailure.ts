// What a failed map edit tells the reader: the cause it really had. Only a
// store that is out of room is told to check the device's storage space.
import { translate } from '../l10n';
import { MapBoundError } from '../store/mapBounds';

// SQLite's words for a full disk (SQLITE_FULL), as the host's store passes them on.
const diskFull = /database or disk is full|SQLITE_FULL/i;

function isStorageFull(error: unknown): boolean {
  if (error instanceof DOMException && error.name === 'QuotaExceededError') return true;
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return diskFull.test(text);
}

/** The notice for an edit whose read, transform or write failed with `error`. */
export function saveFailureText(error: unknown): string {
  if (error instanceof MapBoundError) return error.message;
  if (isStorageFull(error)) return translate('app.5f21ab1ec275');
  const reason = error instanceof Error ? error.message : String(error ?? '');
  return translate('map.saveFailed', { p0: reason.trim() || (error instanceof Error ? error.name : 'Error') });
}
