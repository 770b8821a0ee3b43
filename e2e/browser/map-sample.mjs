// The book and the excerpt draft that the map tests of the browser build and
// of the host share, and the page-side step that hands the draft to a map
// workspace over the real store, as a reader does.

export const mapBookId = '00000000-0000-4000-8000-0000000000a1';
export const mapBookTitle = 'The Garden Notebook';

export function mapBook() {
  return {
    id: mapBookId,
    title: mapBookTitle,
    filename: 'garden.pdf',
    format: 'pdf',
    cover: '',
    sha256: 'a1'.repeat(32),
    size: 4,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
  };
}

export const excerptDraft = {
  quote: 'Sow thinly in shallow drills and cover with fine soil.',
  locator: { kind: 'pdf', page: 3, rects: [{ x: 0.12, y: 0.31, width: 0.6, height: 0.03 }] },
  color: 'green',
};

/** Runs in the page: writes the book with a tiny PDF body. */
export async function writeMapBook(book) {
  await window.tervalonMap.commitNewBook({ ...book, bytes: new Uint8Array([37, 80, 68, 70]).buffer }, []);
}

/**
 * Runs in the page: opens the book in a workspace of its own, selects the
 * card with the given title, and hands the draft to `addExcerpt`.
 */
export async function addExcerptBeside({ bookId, title, draft }) {
  // The session owns the open book in the app; here a plain holder stands in for it.
  let open = null;
  const workspace = window.tervalonMap.createMapWorkspace({
    openBook: () => open,
    updateOpenBook: (book) => {
      if (open?.id === book.id) open = book;
    },
    ready: () => true,
    userId: () => null,
    sessionGeneration: () => 0,
    syncClient: () => null,
    syncFailed: () => {},
    showNotice: () => {},
    promptText: async () => null,
    analyticsEvent: () => {},
    showReaderTab: () => {},
  });
  // The session opens a book in the app; the map alone reads and shows the book's cards.
  const book = await window.tervalonMap.getBook(bookId);
  const nodes = await workspace.readBookMap(book);
  open = book;
  workspace.showBookMap(nodes);
  const beside = workspace.getState().nodes.find((node) => node.title === title);
  workspace.selectNode(beside.id);
  await workspace.addExcerpt(draft);
  return workspace.getState().nodes.find((node) => node.id === workspace.getState().selectedNodeId).title;
}

/** The modules the map tests bundle for the page as `window.tervalonMap`. */
export { mapBundleModules } from '../prepared.mjs';
