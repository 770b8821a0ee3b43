// A book's map as the workspace shows it on opening: its cards laid out, with
// the main root made on first open. Only a new main root is written.
import { commitStampedEdit, stampNodeEdit } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { listNodes } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { layoutAllNodes } from './layout';
import { createMainRoot } from './treeEdits';

export async function readBookMap(book: Book, userId: string | null): Promise<MapNode[]> {
  const listed = await listNodes(book.id);
  // The layout gives the stored cards their places and changes nothing stored:
  // there is nothing to compare or commit, card by card, on a map of thousands.
  if (listed.length > 0) return layoutAllNodes(listed);
  const edit = stampNodeEdit(listed, layoutAllNodes([createMainRoot(book)]), clockNow(userId));
  await commitStampedEdit(edit, userId);
  return edit.nodes;
}
