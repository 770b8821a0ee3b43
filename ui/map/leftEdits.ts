// Map edits whose write was under way when the page was left on purpose (a
// reload, a tab or window closed). A browser's store drops a transaction
// whose page goes before it commits, and no page can wait for one as it goes:
// the page keeps the edits where its next load finds them, at once, and the
// book's next opening writes whatever of them did not land.
import { onLeftOnPurpose } from '../host/leftOnPurpose';
import { commitStampedEdit, type NodeEdit } from '../store/changeLog';
import { listNodes } from '../store/storeClient';
import type { MapNode } from '../store/types';

const storageKey = 'tervalon.editsUnderWay';

/** An edit as kept: the nodes it wrote, and those it removed with the stamp they had. */
interface KeptEdit {
  bookId: string;
  userId: string | null;
  changed: MapNode[];
  removed: { id: string; updatedAt: number | undefined }[];
}

const underWay = new Set<KeptEdit>();
let listening = false;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readKept(): KeptEdit[] {
  try {
    const text = storage()?.getItem(storageKey);
    const kept: unknown = text ? JSON.parse(text) : [];
    return Array.isArray(kept) ? (kept as KeptEdit[]) : [];
  } catch {
    return [];
  }
}

function writeKept(kept: readonly KeptEdit[]): void {
  try {
    if (kept.length > 0) storage()?.setItem(storageKey, JSON.stringify(kept));
    else storage()?.removeItem(storageKey);
  } catch {
    // No room, or no storage: the edits under way may be lost with the page.
  }
}

function keepUnderWay(): void {
  if (underWay.size > 0) writeKept([...readKept(), ...underWay]);
}

/** Runs `write`, the store's write of `edit`, kept for the page's next load should the page go meanwhile. */
export async function writeKeptIfLeft<T>(bookId: string, userId: string | null, edit: NodeEdit<MapNode>, write: () => Promise<T>): Promise<T> {
  if (!listening) {
    listening = true;
    onLeftOnPurpose(keepUnderWay);
  }
  const entry: KeptEdit = {
    bookId,
    userId,
    changed: edit.changed,
    removed: edit.removed.map((node) => ({ id: node.id, updatedAt: node.updatedAt })),
  };
  underWay.add(entry);
  try {
    return await write();
  } finally {
    underWay.delete(entry);
  }
}

/**
 * Writes what the page kept of `bookId`'s edits when it was left: a node the
 * store lacks, or holds with an older stamp; a removal of a node the store
 * still holds as it was. What landed before the page went is left alone.
 */
export async function writeLeftEdits(bookId: string, userId: string | null): Promise<void> {
  const kept = readKept();
  const mine = kept.filter((edit) => edit.bookId === bookId && edit.userId === userId);
  if (mine.length === 0) return;
  writeKept(kept.filter((edit) => !mine.includes(edit)));
  for (const edit of mine) {
    const stored = new Map((await listNodes(bookId)).map((node) => [node.id, node]));
    const changed = edit.changed.filter((node) => {
      const was = stored.get(node.id);
      return !was || (was.updatedAt ?? 0) < (node.updatedAt ?? 0);
    });
    const removed = edit.removed.flatMap((gone) => {
      const was = stored.get(gone.id);
      return was && was.updatedAt === gone.updatedAt ? [was] : [];
    });
    if (changed.length === 0 && removed.length === 0) continue;
    await commitStampedEdit({ nodes: [], changed, removed }, userId).catch(() => undefined);
  }
}
