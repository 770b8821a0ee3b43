// The service's records for one book or the whole library, each applied,
// acknowledged or passed over against a snapshot of the local records taken
// before the first one is written (the run's snapshot, when it has one).
import { workSlices } from '../core/pageTasks';
import { recordKey } from '../store/recordOrder';
import { listNodes, listSyncRecords } from '../store/storeClient';
import type { MapNode, StoredNode, SyncRecord } from '../store/types';
import { breakCycle, type MoveStamp } from './cardCycles';
import { readJson, type CloudTransport } from './cloudRequests';
import { byTypeOrder } from './pushRecords';
import { besideCards } from './keptBeside';
import { heldBackReason, leftOutTracker, readLeftOutVersions, writeLeftOutVersions } from './heldBack';
import { withinBounds, type LeftOut } from './pullBounds';
import { acknowledgedMatch, pulledItems, remoteRecord } from './remoteRecords';
import { cardRepair, createPullWriter, pullDecision } from './syncRecords';

export function pullPath(bookId?: string | null): string {
  return bookId ? `/api/v1/sync?bookId=${encodeURIComponent(bookId)}` : '/api/v1/sync';
}

interface CardTree {
  cards: Map<string, MapNode>;
  /** How many cards hang from each parent id. */
  children: Map<string, number>;
}

/** A pulled card that would close a cycle of parent links, and the card that gives way for it. */
export interface CycleBroken {
  /** Goes to the main root instead of under the card it names. */
  givesWay: StoredNode;
  /** The record that put the giving way card where it was: its move is written only if that still holds. */
  heldBy: SyncRecord | undefined;
}

/**
 * The cards of each book a pull moves cards in, read once from the library and
 * kept as the pull's records leave them, so that no card is put under itself
 * or under a card below it: such a card would hang off nothing on the map, on
 * this device and on every one it synchronises to. `held` gives the records
 * of the library before the pull.
 */
function cardTrees(held: ReadonlyMap<string, SyncRecord>) {
  // The records this pull wrote, which put their cards where they are now.
  const taken = new Map<string, SyncRecord>();
  const recordOf = (cardId: string) => taken.get(cardId) ?? held.get(`node:${cardId}`);
  const trees = new Map<string, CardTree>();
  const hang = (tree: CardTree, parentId: string | null, step: 1 | -1) => {
    if (parentId === null) return;
    const count = (tree.children.get(parentId) ?? 0) + step;
    if (count > 0) tree.children.set(parentId, count);
    else tree.children.delete(parentId);
  };
  const treeOf = async (bookId: string) => {
    let tree = trees.get(bookId);
    if (!tree) {
      tree = { cards: new Map(), children: new Map() };
      for (const card of await listNodes(bookId)) {
        tree.cards.set(card.id, card);
        hang(tree, card.parentId, 1);
      }
      trees.set(bookId, tree);
    }
    return tree;
  };
  return {
    async cycleBroken(remote: SyncRecord): Promise<CycleBroken | null> {
      if (remote.type !== 'node') return null;
      // Read before the first of the book's cards is written, as the pull's writes land only in batches.
      const tree = await treeOf(remote.bookId);
      if (remote.deleted || !remote.data) return null;
      const card = remote.data as MapNode;
      if (card.parentId === null) return null;
      // A card that nothing hangs from is no card's ancestor; a pull of a whole
      // new map, parents first, walks no chain at all.
      if (card.parentId !== card.id && !tree.children.has(card.id)) return null;
      const stampOf = (cardId: string): MoveStamp | undefined => (cardId === card.id ? remote : recordOf(cardId));
      const givesWay = breakCycle(tree.cards, card, stampOf);
      return givesWay && { givesWay, heldBy: givesWay.id === card.id ? remote : recordOf(givesWay.id) };
    },
    /** A record written by the pull: the pulled one, or this device's repair of a cycle. */
    taken(remote: SyncRecord): void {
      const card = remote.data as MapNode | null;
      if (remote.type === 'node') taken.set(remote.id, remote);
      const tree = remote.type === 'node' ? trees.get(remote.bookId) : undefined;
      if (!tree) return;
      const old = tree.cards.get(remote.id);
      if (old) hang(tree, old.parentId, -1);
      if (remote.deleted || !card) {
        tree.cards.delete(remote.id);
        return;
      }
      tree.cards.set(card.id, card);
      hang(tree, card.parentId, 1);
    },
  };
}

export interface PullOutcome {
  /** The books of which the pull left something out, past the bounds. */
  leftOut: LeftOut;
  /** This device's versions of cards kept beside the versions that replaced them, as cards of their own. */
  keptBeside: SyncRecord[];
}

/** Applies the service's records. */
export async function pullRemoteRecords(
  transport: CloudTransport,
  bookId?: string | null,
  records?: readonly SyncRecord[],
): Promise<PullOutcome> {
  const items = await transport.cloudRequest(pullPath(bookId), { method: 'GET' }, undefined, async (response) =>
    pulledItems(await readJson(response)),
  );
  const snapshot = new Map((records ?? (await listSyncRecords())).map((record) => [recordKey(record), record]));
  const leftOutBefore = await readLeftOutVersions();
  const versions = leftOutTracker(leftOutBefore, bookId);
  // Most of a whole library's pull is what this device already holds: only
  // the rest is checked, and only what acts is put in order.
  const arrived: SyncRecord[] = [];
  // The page draws and answers between slices of a large pull.
  const slices = workSlices();
  for (const item of items) {
    if (slices.due()) await slices.breathe();
    versions.stillHeld(item);
    if (acknowledgedMatch(item, snapshot)) continue;
    const remote = remoteRecord(item);
    if (remote && pullDecision(remote, snapshot.get(recordKey(remote))) !== 'skip') arrived.push(remote);
  }
  // A version of a card that cannot leave this device, met by a newer one: both stay.
  const keepsBeside = (remote: SyncRecord) => {
    const local = snapshot.get(recordKey(remote));
    return (
      local !== undefined &&
      local.pending &&
      !local.deleted &&
      local.data !== null &&
      pullDecision(remote, local) === 'apply' &&
      heldBackReason(local, leftOutBefore) !== null
    );
  };
  const { kept, leftOut, leftOutRecords } = await withinBounds(arrived, snapshot, keepsBeside, slices);
  for (const remote of leftOutRecords) if (snapshot.has(recordKey(remote))) versions.leftOut(remote);
  const besides = besideCards(kept.filter(keepsBeside), snapshot, kept, transport.userId);
  const trees = cardTrees(snapshot);
  // The account is checked before each batch is written, not before each record.
  const writer = createPullWriter(transport.userId, () => transport.assertSyncCurrent());
  for (const remote of byTypeOrder(kept)) {
    if (slices.due()) await slices.breathe();
    const local = snapshot.get(recordKey(remote));
    const decision = pullDecision(remote, local);
    if (decision !== 'apply') {
      await writer.acknowledge(local!, remote);
      continue;
    }
    const beside = besides.get(remote.id);
    if (beside) {
      // Written first, guarded by the version it keeps: an edit of the card made meanwhile stands instead.
      await writer.place(beside, local);
      trees.taken(beside.record);
    }
    const broken = await trees.cycleBroken(remote);
    // The card that gives way moves as this device's own change, with a record
    // pushed like any other: every peer then holds the repair, not only this one's rows.
    const repair = broken && cardRepair(broken.givesWay, broken.heldBy, transport.userId);
    if (broken?.givesWay.id === remote.id) {
      await writer.apply(remote, repair!);
      trees.taken(repair!.record);
      continue;
    }
    await writer.apply(remote);
    trees.taken(remote);
    if (broken) {
      await writer.place(repair!, broken.heldBy);
      trees.taken(repair!.record);
    }
  }
  await writer.flush();
  await transport.assertSyncCurrent();
  await writeLeftOutVersions(leftOutBefore, versions.after());
  return { leftOut, keptBeside: [...besides.values()].map((beside) => beside.record) };
}
