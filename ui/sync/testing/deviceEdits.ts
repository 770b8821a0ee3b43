// A reader's work on one device of a sync test: a new book with its map, and
// edits of the map committed as the map's edits commit them (each changed card
// stamped by the account's clock).
import { commitNewBook, commitNodeEdit } from '../../store/changeLog';
import { clockNow } from '../../store/serverClock';
import { listNodes } from '../../store/storeClient';
import type { Book, MapNode } from '../../store/types';
import { testBook, testNode } from './libraryFixtures';
import type { Account, Device } from './syncDevices';

/** A new book with a main root and `cards - 1` cards under it. */
export async function addBook(device: Device, account: Account, extra: Partial<Book> = {}, cards = 2) {
  const book = testBook({ updatedAt: clockNow(account.userId), ...extra });
  const root = testNode(book.id, { title: book.title, updatedAt: clockNow(account.userId) });
  const nodes = [root, ...Array.from({ length: cards - 1 }, (_, i) => testNode(book.id, { parentId: root.id, order: i, updatedAt: clockNow(account.userId) }))];
  await device.run(() => commitNewBook(book, nodes, account.userId));
  return { book, nodes };
}

export async function editNodes(device: Device, account: Account, bookId: string, change: (nodes: MapNode[]) => MapNode[]) {
  await device.run(async () => {
    const before = (await listNodes(bookId)) as MapNode[];
    const stamp = clockNow(account.userId);
    const after = change(before.map((node) => ({ ...node }))).map((node) => {
      const was = before.find((old) => old.id === node.id);
      return was && JSON.stringify(was) === JSON.stringify(node) ? node : { ...node, updatedAt: stamp };
    });
    await commitNodeEdit(before, after, account.userId);
  });
}
