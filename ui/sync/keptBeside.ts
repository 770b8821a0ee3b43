// A version of a card that cannot leave this device (too large to send, or
// made over a newer version this device could not take) is never replaced by
// a newer version from elsewhere: the newer one takes the card's place, as on
// every other device, and this device's version stays beside it as a card of
// its own, a local change like any other, under the parent it had.
import { newRecord } from '../store/changeLog';
import { recordKey } from '../store/recordOrder';
import { clockNow } from '../store/serverClock';
import type { StoredNode, SyncRecord } from '../store/types';
import type { CardRepair } from './syncRecords';

/** The book's main root among the library's live cards, by id, as a pull leaves them; null when none. */
function mainRootOf(bookId: string, snapshot: ReadonlyMap<string, SyncRecord>, gone: ReadonlySet<string>): string | null {
  let root: string | null = null;
  for (const record of snapshot.values()) {
    if (record.type !== 'node' || record.bookId !== bookId || record.deleted || gone.has(record.id)) continue;
    const card = record.data as StoredNode | null;
    if (!card || card.parentId !== null || card.independent === true) continue;
    if (root === null || card.id < root) root = card.id;
  }
  return root;
}

/**
 * The cards that keep this device's versions, by the id of the card each
 * version was of: `replaced` are the pulled records that take those cards'
 * places, `kept` every record the pull takes, `snapshot` the library's
 * records before it.
 */
export function besideCards(
  replaced: readonly SyncRecord[],
  snapshot: ReadonlyMap<string, SyncRecord>,
  kept: readonly SyncRecord[],
  owner: string,
): Map<string, CardRepair> {
  const besides = new Map<string, CardRepair>();
  if (replaced.length === 0) return besides;
  const gone = new Set(kept.filter((record) => record.type === 'node' && record.deleted).map((record) => record.id));
  const newIds = new Map(replaced.map((record) => [record.id, crypto.randomUUID()]));
  for (const remote of replaced) {
    const version = snapshot.get(recordKey(remote))!.data as StoredNode;
    let parentId = version.parentId;
    // Under the parent it had; when that goes in this pull, under the parent's own version kept beside, else the main root.
    if (parentId !== null && gone.has(parentId)) parentId = newIds.get(parentId) ?? mainRootOf(remote.bookId, snapshot, gone);
    const stamp = clockNow(owner);
    const card: StoredNode = { ...version, id: newIds.get(remote.id)!, parentId, createdAt: stamp, updatedAt: stamp };
    if (parentId === null) card.independent = true;
    besides.set(remote.id, { card, record: newRecord('node', card.id, card.bookId, card, false, stamp) });
  }
  return besides;
}
