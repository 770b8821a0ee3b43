// Opening a book in the workspace: its file, its map (with the main root made
// on first open), a fresh selection and history.
import { translate } from '../l10n';
import { bookFileSize, readBookFile } from '../store/bookFiles';
import { commitStampedEdit, stampNodeEdit } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import { getBook, listNodes } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { hostPdfPathOf } from '../documents/readingSource';
import { layoutAllNodes } from './layout';
import { createMainRoot } from './treeEdits';
import type { WorkspaceContext } from './workspaceContext';

function hasBytes(book: Book): boolean {
  return ((book.bytes as ArrayBuffer | undefined)?.byteLength ?? 0) > 0;
}

/**
 * The PDF reader reads a library file in ranges, of the length it finds the
 * file to have; an EPUB is read whole.
 */
async function readerBytes(book: Book): Promise<ArrayBuffer> {
  if (!book.filePath) return book.bytes;
  if (book.format === 'pdf' && hostPdfPathOf(book)) {
    // Asked now: a file gone from the device fails the opening here, with the library's notice.
    await bookFileSize(book.filePath);
    return new ArrayBuffer(0);
  }
  return readBookFile(book.filePath);
}

export async function openBook(ctx: WorkspaceContext, bookId: string): Promise<void> {
  const { env, store, counters } = ctx;
  if (!env.ready()) return;
  const started = performance.now();
  const session = env.sessionGeneration();
  counters.openGeneration += 1;
  const generation = counters.openGeneration;
  const current = () => env.sessionGeneration() === session && counters.openGeneration === generation;
  const userId = env.userId();

  env
    .syncClient()
    ?.sync(bookId)
    .catch(() => {
      if (current()) env.syncFailed();
    });

  try {
    const stored = await getBook(bookId);
    if (!current() || !stored) return;
    if (!hasBytes(stored) && !stored.filePath) {
      env.showNotice(translate('app.0510f8139b30'));
      return;
    }
    const bytes = await readerBytes(stored);
    if (!current()) return;
    const listed = await listNodes(bookId);
    if (!current()) return;
    let nodes: MapNode[];
    if (listed.length > 0) {
      // The layout gives the stored cards their places and changes nothing stored:
      // there is nothing to compare or commit, card by card, on a map of thousands.
      nodes = layoutAllNodes(listed);
    } else {
      const edit = stampNodeEdit(listed, layoutAllNodes([createMainRoot(stored)]), clockNow(userId));
      await commitStampedEdit(edit, userId);
      nodes = edit.nodes;
    }
    if (!current()) return;
    store.update({ openRequest: { id: bookId, started }, currentBook: { ...stored, bytes }, nodes });
    ctx.resetWorkspace();
    store.update({ selectedNodeId: nodes.find((node) => node.parentId === null)?.id ?? null });
    env.showReaderTab();
  } catch {
    if (current()) env.showNotice(translate('app.38312d26fd05'));
  }
}
