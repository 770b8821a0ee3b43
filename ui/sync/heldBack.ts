// What this device holds back from the service, pending: a change too large
// for the service to take, and any change of an item whose newer version,
// sent by another device, this device left out (sending it would replace that
// version everywhere, unseen). Which versions were left out is kept beside the
// library, so that a reload forgets none of them.
import { libraryChanges, type LibraryChanges } from '../store/libraryChanges';
import { maxRecordCharacters, recordCharacters } from '../store/mapBounds';
import { recordKey } from '../store/recordOrder';
import { readSyncNote, writeSyncNote } from '../store/storeClient';
import type { SyncRecord } from '../store/types';

/** The version of an item the service holds and this device left out. */
export interface LeftOutVersion {
  bookId: string;
  updatedAt: number;
  changeId: string;
}

/** By record key. */
export type LeftOutVersions = ReadonlyMap<string, LeftOutVersion>;

export type HeldBackReason = 'tooLarge' | 'newerLeftOut';

export interface HeldBackRecord {
  record: SyncRecord;
  reason: HeldBackReason;
}

const noteKey = 'sync-left-out';

/** A record the service would refuse for its size. */
export function isTooLargeToSync(record: SyncRecord): boolean {
  return recordCharacters(record) > maxRecordCharacters;
}

/** Whether sending this record would replace a newer version this device left out. */
export function wouldReplaceLeftOut(record: SyncRecord, leftOut: LeftOutVersions): boolean {
  // A book's deletion always wins, wherever it was made.
  if (leftOut.size === 0 || (record.type === 'book' && record.deleted)) return false;
  return leftOut.has(recordKey(record));
}

/** Why this pending record stays here, or null when it may be sent. */
export function heldBackReason(record: SyncRecord, leftOut: LeftOutVersions): HeldBackReason | null {
  if (!record.pending) return null;
  if (isTooLargeToSync(record)) return 'tooLarge';
  return wouldReplaceLeftOut(record, leftOut) ? 'newerLeftOut' : null;
}

const isVersion = (value: unknown): value is LeftOutVersion => {
  const version = value as Partial<LeftOutVersion> | null;
  return (
    typeof version === 'object' &&
    version !== null &&
    typeof version.bookId === 'string' &&
    typeof version.updatedAt === 'number' &&
    typeof version.changeId === 'string'
  );
};

// What was last read or written, kept while the library's binding stays (a
// clearing or another tab's write changes it): a run with nothing changed
// then reads nothing more of the store.
const kept = new WeakMap<LibraryChanges, { generation: number; versions: LeftOutVersions }>();

export async function readLeftOutVersions(): Promise<LeftOutVersions> {
  const changes = libraryChanges();
  const held = kept.get(changes);
  if (held && held.generation === changes.ownerGeneration) return held.versions;
  const generation = changes.ownerGeneration;
  const stored = await readSyncNote(noteKey);
  const versions = new Map<string, LeftOutVersion>();
  if (typeof stored === 'object' && stored !== null) {
    for (const [key, value] of Object.entries(stored)) if (isVersion(value)) versions.set(key, value);
  }
  kept.set(changes, { generation, versions });
  return versions;
}

const sameVersions = (a: LeftOutVersions, b: LeftOutVersions) =>
  a.size === b.size &&
  [...a].every(([key, version]) => {
    const other = b.get(key);
    return other?.updatedAt === version.updatedAt && other.changeId === version.changeId;
  });

/** Keeps `after` when it differs from `before`, what was kept until now. */
export async function writeLeftOutVersions(before: LeftOutVersions, after: LeftOutVersions): Promise<void> {
  if (sameVersions(before, after)) return;
  const changes = libraryChanges();
  const generation = changes.ownerGeneration;
  kept.delete(changes);
  await writeSyncNote(noteKey, after.size === 0 ? null : Object.fromEntries(after));
  if (changes.ownerGeneration === generation) kept.set(changes, { generation, versions: after });
}

export interface LeftOutTracker {
  /** An item of the pull's answer: a version left out before that the service still holds stays left out. */
  stillHeld(item: unknown): void;
  /** A version this pull left out, of an item the library holds. */
  leftOut(remote: SyncRecord): void;
  /** The versions left out once the pull is done. */
  after(): LeftOutVersions;
}

/**
 * Follows which versions are left out through one pull of the whole library,
 * or of one book (`bookId`): a version stays known as left out while the
 * service still sends it (the item's own newer change held back here makes
 * the pull pass it over, unseen); any other of the pull's scope is forgotten.
 */
export function leftOutTracker(before: LeftOutVersions, bookId?: string | null): LeftOutTracker {
  const after = new Map<string, LeftOutVersion>();
  for (const [key, version] of before) if (bookId && version.bookId !== bookId) after.set(key, version);
  return {
    stillHeld(item) {
      if (before.size === 0 || typeof item !== 'object' || item === null) return;
      const { type, id, updatedAt, changeId } = item as Record<string, unknown>;
      const key = `${String(type)}:${String(id)}`;
      const version = before.get(key);
      if (version && version.updatedAt === updatedAt && version.changeId === changeId) after.set(key, version);
    },
    leftOut(remote) {
      after.set(recordKey(remote), { bookId: remote.bookId, updatedAt: remote.updatedAt, changeId: remote.changeId });
    },
    after: () => after,
  };
}
