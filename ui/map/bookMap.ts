// A book's map as the workspace shows it on opening: its cards laid out, with
// the main root made on first open. The layout writes back only what it moved.
import { commitStampedEdit, stampNodeEdit } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { listNodes } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { layoutAllNodes } from './layout';
import { createMainRoot } from './treeEdits';

export async function readBookMap(book: Book, userId: string | null): Promise<MapNode[]> {
  const listed = await listNodes(book.id);
  const laidOut = layoutAllNodes(listed.length > 0 ? listed : [createMainRoot(book)]);
  const edit = stampNodeEdit(listed, laidOut, clockNow(userId));
  // A map the layout left as it was is written nowhere: no empty commit, no sync record.
  if (edit.changed.length > 0 || edit.removed.length > 0) await commitStampedEdit(edit, userId);
  return edit.nodes;
}
