// What the stand-in keeps of each account's library: its sync records, the
// newer one per key, and its book files, whole or as a partial set of chunks.
import crypto from 'node:crypto';

export const chunkBytes = 1 << 20;

/** The account's library, made on first use. */
export function libraryOf(state, userId) {
  let library = state.libraries.get(userId);
  if (!library) {
    library = { records: new Map(), files: new Map(), partial: new Map() };
    state.libraries.set(userId, library);
  }
  return library;
}

export const sha256Hex = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

/** Later stamp wins; on equal stamps the greater change id. */
export function isNewer(a, b) {
  if (a.updatedAt !== b.updatedAt) return a.updatedAt > b.updatedAt;
  return a.changeId > b.changeId;
}

/** Keeps the record unless the library holds a newer one (or this very change); true when kept. */
export function keepRecord(library, record) {
  const key = `${record.type}:${record.id}`;
  const held = library.records.get(key);
  if (held && !isNewer(record, held)) return false;
  library.records.set(key, record);
  // A deleted book takes its file with it.
  if (record.type === 'book' && record.deleted === true) {
    library.files.delete(record.bookId);
    library.partial.delete(record.bookId);
  }
  return true;
}
