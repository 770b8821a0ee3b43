// Small node lists for the map's tests.
import type { Book, MapNode } from '../store/types';
import { mapNode } from '../excerpts/testing/nodes';
import type { WorkspaceEnvironment } from './workspaceContext';
import type { MapWorkspace } from './workspace';
import { getBook } from '../store/storeClient';

export { mapNode, testBookId } from '../excerpts/testing/nodes';

export const ids = (nodes: readonly Pick<MapNode, 'id'>[]): string[] => nodes.map((node) => node.id);

/**
 * root ─ a ─ a1
 *      │   └ a2
 *      └ b
 * free (independent) ─ f1
 */
export function sampleMap(): MapNode[] {
  return [
    mapNode('root', null, 0),
    mapNode('a', 'root', 0),
    mapNode('b', 'root', 1),
    mapNode('a1', 'a', 0),
    mapNode('a2', 'a', 1),
    mapNode('free', null, 1, { independent: true }),
    mapNode('f1', 'free', 0),
  ];
}

export function testBook(id: string, extra: Partial<Book> = {}): Book {
  return {
    id,
    title: `Book ${id}`,
    filename: `${id}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: 'ab'.repeat(32),
    size: 3,
    bytes: Uint8Array.from([1, 2, 3]).buffer,
    createdAt: 1,
    updatedAt: 10,
    ...extra,
  };
}

/** The open book's owner, as the session is for the application. */
export interface OpenBookHolder extends Pick<WorkspaceEnvironment, 'openBook' | 'updateOpenBook'> {
  open(book: Book | null): void;
}

export function openBookHolder(): OpenBookHolder {
  let open: Book | null = null;
  return {
    openBook: () => open,
    updateOpenBook(book) {
      if (open?.id === book.id) open = book;
    },
    open(book) {
      open = book;
    },
  };
}

/** A workspace's surroundings that answer nothing and show nothing: no account, no sync. */
export function quietEnvironment(): WorkspaceEnvironment & OpenBookHolder {
  return {
    ...openBookHolder(),
    ready: () => true,
    userId: () => null,
    sessionGeneration: () => 0,
    syncClient: () => null,
    syncFailed: () => {},
    showNotice: () => {},
    promptText: async () => null,
    analyticsEvent: () => {},
    showReaderTab: () => {},
  };
}

/** Opens a stored book's map in `workspace` as the session's open of the book does. */
export async function openBookMap(
  workspace: Pick<MapWorkspace, 'readBookMap' | 'showBookMap'>,
  owner: Pick<OpenBookHolder, 'open'>,
  bookId: string,
): Promise<void> {
  const book = await getBook(bookId);
  if (!book) return;
  const nodes = await workspace.readBookMap(book);
  owner.open(book);
  workspace.showBookMap(nodes);
}
