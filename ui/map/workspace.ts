// The open book's workspace: one plain object that owns the map state and
// the commands that change it. The application component subscribes to it.
import type { Book, HighlightStyle, MapNode } from '../store/types';
import { createCardHeightMemory, type CardHeightMemory } from './canvas/cardHeightMemory';
import { createEditPath, type ReadMap } from './editPath';
import { writeLeftEdits } from './leftEdits';
import { nodeWriteCount } from '../store/storeClient';
import { layoutAllNodes } from './layout';
import { createMapCommands, type MapCommands } from './mapCommands';
import type { HistoryMode, NodeListTransform, ReaderJump } from './mapTypes';
import { createNodeActionHandler, type HandleNodeAction } from './nodeActions';
import { readBookMap } from './bookMap';
import { keepShownNodes } from './sameNode';
import { isPaletteKey } from '../excerpts/palette';
import { createPositionSaver, type SaveReadingPosition } from './readingPosition';
import { recordColorUse } from '../excerpts/shortcutColors';
import { syncBook as syncBookOf } from '../sync/bookSync';
import {
  workspaceKeyOf,
  type EditFollowUp,
  type WorkspaceContext,
  type WorkspaceCounters,
  type WorkspaceEnvironment,
} from './workspaceContext';
import { createWorkspaceStore, type MapWorkspaceState } from './workspaceStore';

export interface MapWorkspace extends MapCommands {
  getState(): MapWorkspaceState;
  subscribe(listener: () => void): () => void;
  readonly counters: Readonly<WorkspaceCounters>;
  workspaceKey(): string;
  /** Every queued edit, of any book: settles once all are written, fails when the last of one failed. */
  flush(): Promise<unknown>;
  /** Heights of cards as the map canvas last drew them, so that a book opened again lays out at once. */
  readonly cardHeights: CardHeightMemory;

  /**
   * The book's cards laid out for showing, with the main root made on first
   * open; written back only when the layout moved them. Read once the edits
   * still queued on the book are written.
   */
  readBookMap(book: Book): Promise<MapNode[]>;
  /** Shows the open book's cards as `readBookMap` laid them out, with a fresh selection and history. */
  showBookMap(nodes: MapNode[]): void;
  /** Leaves the workspace; the selection and the history stay until the next book is shown. */
  closeBook(): void;
  /** Empties the open book's workspace after the book itself was deleted. */
  clearOpenBook(): void;
  /** Shows the cards of a book that was just imported, as a freshly opened one's. */
  showBook(nodes: MapNode[]): void;
  /** Takes the library's cards of the open book after a sync; another book's are ignored. */
  showSyncedNodes(bookId: string, nodes: readonly MapNode[]): void;
  resetWorkspace(): void;

  applyEdit(transform: NodeListTransform, mode?: HistoryMode, event?: string, then?: EditFollowUp): Promise<boolean>;
  undoEdit(): Promise<void>;
  redoEdit(): Promise<void>;
  handleNodeAction: HandleNodeAction;
  saveReadingPosition: SaveReadingPosition;

  selectNode(nodeId: string | null): void;
  setReaderJump(jump: ReaderJump | null): void;
  /** The node menu's Focus branch: sets the focus, never clears it. */
  focusNode(node: MapNode): void;
  leaveFocus(): void;
  openNodeMenu(node: MapNode): void;
  closeNodeMenu(): void;
  chooseColor(color: string): Promise<void>;
  chooseStyle(style: HighlightStyle | undefined): Promise<void>;
  closePalette(): void;
  setNoteText(text: string): void;
  saveNote(): Promise<void>;
  closeNoteDialog(): void;
}

/** `counters`: the application's own counters object, when it keeps one for other work too. */
export function createMapWorkspace(
  env: WorkspaceEnvironment,
  counters: WorkspaceCounters = { openGeneration: 0, editCounter: 0 },
): MapWorkspace {
  const store = createWorkspaceStore();
  const workspaceKey = () => workspaceKeyOf(env.userId(), env.openBook()?.id);
  const syncBook = (bookId: string) => syncBookOf(env.syncClient(), bookId, () => env.syncFailed());
  const editPath = createEditPath({ env, store, counters, workspaceKey, syncBook });
  const resetWorkspace = () =>
    store.update({
      undoStack: [],
      redoStack: [],
      focusNodeId: null,
      pasteSource: null,
      readerJump: null,
      menuNodeId: null,
      paletteNodeId: null,
      paletteAnchor: null,
      noteNodeId: null,
    });

  const ctx: WorkspaceContext = {
    env,
    store,
    counters,
    workspaceKey,
    applyEdit: editPath.applyEdit,
    updateNode: (nodeId, fields) => commands.updateNode(nodeId, fields),
    syncBook,
    resetWorkspace,
  };
  // The list the last opening read, with the book's write count before the read.
  let lastRead: ReadMap | null = null;
  const showBookMap = (nodes: MapNode[]) => {
    if (lastRead?.nodes === nodes) editPath.opened(lastRead);
    lastRead = null;
    store.update({ nodes });
    resetWorkspace();
    store.update({ selectedNodeId: nodes.find((node) => node.parentId === null)?.id ?? null });
    env.showReaderTab();
  };
  const commands = createMapCommands(ctx);
  const handleNodeAction = createNodeActionHandler(ctx, commands);

  return {
    ...commands,
    getState: store.getState,
    subscribe: store.subscribe,
    counters,
    workspaceKey,
    flush: editPath.flush,
    cardHeights: createCardHeightMemory(),

    async readBookMap(book) {
      // Edits asked for before the reader left this book are written first: the map shows them.
      await editPath.settled(book.id);
      // And those a page left while they were written, that did not land.
      await writeLeftEdits(book.id, env.userId());
      const count = nodeWriteCount(book.id);
      const nodes = await readBookMap(book, env.userId());
      lastRead = nodeWriteCount(book.id) === count ? { bookId: book.id, nodes, count } : null;
      return nodes;
    },
    showBookMap,
    closeBook() {
      counters.openGeneration += 1;
      store.update({ nodes: [], focusNodeId: null });
    },
    clearOpenBook() {
      store.update({ nodes: [], focusNodeId: null, pasteSource: null, undoStack: [], redoStack: [] });
    },
    showBook(nodes) {
      showBookMap(layoutAllNodes(nodes));
    },
    showSyncedNodes(bookId, nodes) {
      if (env.openBook()?.id !== bookId) return;
      // Cards the sync left as they were stay the shown objects, so the canvas redraws only what it brought.
      const kept = keepShownNodes(store.getState().nodes, nodes);
      store.update({ nodes: layoutAllNodes(kept) });
    },
    resetWorkspace,

    applyEdit: editPath.applyEdit,
    undoEdit: editPath.undoEdit,
    redoEdit: editPath.redoEdit,
    handleNodeAction,
    saveReadingPosition: createPositionSaver(ctx),

    selectNode: (nodeId) => store.update({ selectedNodeId: nodeId }),
    setReaderJump: (jump) => store.update({ readerJump: jump }),
    focusNode: (node) => store.update({ focusNodeId: node.id }),
    leaveFocus: () => store.update({ focusNodeId: null }),
    openNodeMenu: (node) => store.update({ selectedNodeId: node.id, menuNodeId: node.id }),
    closeNodeMenu: () => store.update({ menuNodeId: null }),

    async chooseColor(color) {
      const nodeId = store.getState().paletteNodeId;
      if (nodeId === null) return;
      if (!(await commands.updateNode(nodeId, { color }))) return;
      if (isPaletteKey(color)) recordColorUse(color);
      if (store.getState().paletteNodeId === nodeId) store.update({ paletteNodeId: null, paletteAnchor: null });
    },
    async chooseStyle(style) {
      const nodeId = store.getState().paletteNodeId;
      if (nodeId !== null) await commands.updateNode(nodeId, { highlightStyle: style });
    },
    closePalette: () => store.update({ paletteNodeId: null, paletteAnchor: null }),

    setNoteText: (text) => store.update({ noteText: text }),
    async saveNote() {
      const { noteNodeId, noteText } = store.getState();
      if (noteNodeId === null) return;
      // The dialog closes at once, whatever the edit's outcome.
      store.update({ noteNodeId: null });
      await commands.updateNode(noteNodeId, { note: noteText.trim() });
    },
    closeNoteDialog: () => store.update({ noteNodeId: null }),
  };
}
