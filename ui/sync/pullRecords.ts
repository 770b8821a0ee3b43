// The service's records for one book or the whole library, each applied,
// acknowledged or passed over against a snapshot of the local records taken
// before the first one is written (the run's snapshot, when it has one).
import { closesCycle } from '../core/treeCycles';
import { recordKey } from '../store/recordOrder';
import { listNodes, listSyncRecords } from '../store/storeClient';
import type { MapNode, SyncRecord } from '../store/types';
import { readJson, type CloudTransport } from './cloudRequests';
import { byTypeOrder } from './pushRecords';
import { acknowledgedMatch, pulledItems, remoteRecord } from './remoteRecords';
import { createPullWriter, pullDecision } from './syncRecords';

export function pullPath(bookId?: string | null): string {
  return bookId ? `/api/v1/sync?bookId=${encodeURIComponent(bookId)}` : '/api/v1/sync';
}

interface CardTree {
  cards: Map<string, MapNode>;
  /** How many cards hang from each parent id. */
  children: Map<string, number>;
}

/**
 * The cards of each book a pull moves cards in, read once from the library and
 * kept as the pull's records leave them, so that no card is put under itself
 * or under a card below it: such a card would hang off nothing on the map, on
 * this device and on every one it synchronises to.
 */
function cardTrees() {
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
    async closesCycle(remote: SyncRecord): Promise<boolean> {
      if (remote.type !== 'node' || remote.deleted || !remote.data) return false;
      const card = remote.data as MapNode;
      if (card.parentId === null) return false;
      const tree = await treeOf(remote.bookId);
      // A card that nothing hangs from is no card's ancestor; a pull of a whole
      // new map, parents first, walks no chain at all.
      return card.parentId === card.id || (tree.children.has(card.id) && closesCycle(tree.cards, card));
    },
    taken(remote: SyncRecord): void {
      const tree = remote.type === 'node' ? trees.get(remote.bookId) : undefined;
      if (!tree) return;
      const old = tree.cards.get(remote.id);
      if (old) hang(tree, old.parentId, -1);
      if (remote.deleted || !remote.data) {
        tree.cards.delete(remote.id);
        return;
      }
      const card = remote.data as MapNode;
      tree.cards.set(card.id, card);
      hang(tree, card.parentId, 1);
    },
  };
}

export async function pullRemoteRecords(
  transport: CloudTransport,
  bookId?: string | null,
  records?: readonly SyncRecord[],
): Promise<void> {
  const items = await transport.cloudRequest(pullPath(bookId), { method: 'GET' }, undefined, async (response) =>
    pulledItems(await readJson(response)),
  );
  const snapshot = new Map((records ?? (await listSyncRecords())).map((record) => [recordKey(record), record]));
  // Most of a whole library's pull is what this device already holds: only
  // the rest is checked, and only what acts is put in order.
  const arrived: SyncRecord[] = [];
  for (const item of items) {
    if (acknowledgedMatch(item, snapshot)) continue;
    const remote = remoteRecord(item);
    if (remote && pullDecision(remote, snapshot.get(recordKey(remote))) !== 'skip') arrived.push(remote);
  }
  const trees = cardTrees();
  // The account is checked before each batch is written, not before each record.
  const writer = createPullWriter(transport.userId, () => transport.assertSyncCurrent());
  for (const remote of byTypeOrder(arrived)) {
    const local = snapshot.get(recordKey(remote));
    const decision = pullDecision(remote, local);
    // Refused like a record of the wrong shape: the local card stays as it is.
    if (decision === 'apply' && (await trees.closesCycle(remote))) continue;
    if (decision === 'apply') {
      await writer.apply(remote);
      trees.taken(remote);
    } else await writer.acknowledge(local!, remote);
  }
  await writer.flush();
  await transport.assertSyncCurrent();
}
