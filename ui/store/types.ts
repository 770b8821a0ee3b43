// Records of the local library as both store back-ends hold them.

export type BookFormat = 'pdf' | 'epub';

/** A place on the screen or on the map, in CSS pixels. */
export interface Point {
  x: number;
  y: number;
}

export interface Book {
  id: string;
  title: string;
  filename: string;
  format: BookFormat;
  /** JPEG data URL; none when no cover could be made. */
  cover?: string;
  /** hex SHA-256 of the document */
  sha256: string;
  size: number;
  /** Empty when the content lives in a book file, and in a browser's library listing. */
  bytes: ArrayBuffer;
  /**
   * A browser's library listing leaves each book's content in the store:
   * true when there is some there to read with `getBook`. Never stored.
   */
  hasContent?: boolean;
  /** Relative to the application data directory; host only. */
  filePath?: string | null;
  createdAt: number;
  updatedAt: number;
  /** PDF: page number as text; EPUB: CFI. */
  position?: string | null;
  /** 0 to 1 */
  progress?: number | null;
}

export interface PdfLocator {
  kind: 'pdf';
  page: number;
  rects: { x: number; y: number; width: number; height: number }[];
}

export interface EpubLocator {
  kind: 'epub';
  cfi: string;
  rect?: { x: number; y: number; width: number; height: number };
  layout?: unknown;
}

export type Locator = PdfLocator | EpubLocator;

export type HighlightStyle = 'fill' | 'fill-underline' | 'underline';

export interface MapNode {
  id: string;
  bookId: string;
  parentId: string | null;
  order: number;
  independent?: boolean;
  title: string;
  quote?: string;
  image?: string;
  locator?: Locator;
  note?: string;
  color?: string;
  sourceColor?: string;
  sourceStyle?: string;
  highlightStyle?: HighlightStyle;
  tags?: string[];
  links?: string[];
  collapsed?: boolean;
  createdAt: number;
  updatedAt: number;
  /** Layout only: never stored or synchronised. */
  position?: Point;
}

export type StoredNode = Omit<MapNode, 'position'>;

export type BookRecordData = Pick<
  Book,
  'title' | 'filename' | 'format' | 'cover' | 'sha256' | 'size' | 'createdAt' | 'updatedAt'
>;

export interface PositionRecordData {
  position: string;
  progress: number | null | undefined;
}

export type SyncRecordType = 'book' | 'node' | 'position';

export type SyncRecordData = BookRecordData | StoredNode | PositionRecordData;

export interface SyncRecord {
  type: SyncRecordType;
  id: string;
  bookId: string;
  data: SyncRecordData | null;
  deleted: boolean;
  updatedAt: number;
  changeId: string;
  pending: boolean;
}

/** A book's id and the ids of its nodes: no content, no metadata. */
export interface BookItemIds {
  id: string;
  nodeIds: string[];
}

/** A book as a listing for synchronisation gives it: no content, only whether there is any. */
export type BookSummary = Omit<Book, 'bytes'> & { hasContent: boolean };

/**
 * What one `commitChanges` writes, all of it or nothing: nodes put and removed
 * by id, their sync records, and a book.
 */
export interface LibraryChange<Node extends MapNode | StoredNode = MapNode | StoredNode> {
  nodes?: Node[];
  removedIds?: string[];
  records?: SyncRecord[];
  book?: Book;
  /** Refuses the change unless the library is bound to this account. */
  expectedOwner?: string | null;
  /** A remote record being applied: the change is skipped when the library holds newer. */
  remoteGuard?: SyncRecord;
  /** One of the batches a large new book is stored in; see `ImportBatch`. */
  importBatch?: ImportBatch;
}

/**
 * A new book stored in several transactions is unfinished from its first
 * batch until its last: the library's listings leave it out (so no sync run
 * pushes part of it and no page shows part of it), and what an import that
 * never finished leaves is taken away whole. `begin` marks the book
 * unfinished; `continue` and `complete` fail when it no longer is (taken away
 * meanwhile); `complete` makes it whole.
 */
export interface ImportBatch {
  bookId: string;
  step: 'begin' | 'continue' | 'complete';
}

/**
 * The local library, one shape for both back-ends: the native store inside
 * the host and its IndexedDB twin in a plain browser. The store client picks
 * one; what reaches it is cleaned (nodes without their layout, records as
 * stored) and counted there.
 */
export interface LibraryStore {
  listBooks(): Promise<Book[]>;
  listBookSummaries(): Promise<BookSummary[]>;
  listAllNodes(): Promise<StoredNode[]>;
  listItemIds(bookIds?: readonly string[]): Promise<BookItemIds[]>;
  getBook(id: string): Promise<Book | undefined>;
  listNodes(bookId: string): Promise<StoredNode[]>;
  listSyncRecords(): Promise<SyncRecord[]>;
  commitChanges(change: LibraryChange<StoredNode>): Promise<void>;
  deleteBookAndNodes(bookId: string, tombstone?: SyncRecord, expectedOwner?: string | null): Promise<void>;
  attachBookFile(expected: Book, bytes: ArrayBuffer, filePath?: string | null, expectedOwner?: string | null): Promise<Book>;
  clearLibrary(expectedOwner?: string | null): Promise<void>;
  bindLibrary(userId: string): Promise<void>;
  commitBatch(steps: readonly BatchStep[], expectedOwner?: string | null): Promise<boolean[]>;
  readLibraryOwner(): Promise<string | null>;
  /** The ids of the books whose import began and has not completed. */
  listUnfinishedBooks(): Promise<string[]>;
  /**
   * Takes an unfinished book away with all it stored: its book, content,
   * nodes and sync records, none of which any listing showed. A whole book is
   * left alone. Resolves with the removed book's file, which the caller removes.
   */
  discardUnfinishedBook(bookId: string): Promise<string | null>;
  /** A value synchronisation keeps beside the library, or null. */
  readSyncNote(key: string): Promise<unknown>;
  /** Keeps the value under the key; null takes it away. */
  writeSyncNote(key: string, value: unknown): Promise<void>;
}

/** One `commitChanges`, as a step of a batch. */
export interface CommitStep {
  nodes: StoredNode[];
  removedIds: string[];
  records: SyncRecord[];
  book?: Book;
  remoteGuard?: SyncRecord;
}

/** One `deleteBookAndNodes`, as a step of a batch. */
export interface DeleteStep {
  deleteBook: string;
  tombstone?: SyncRecord;
}

export type BatchStep = CommitStep | DeleteStep;

export interface MetaRow {
  key: string;
  value: unknown;
}

export type StorageAction =
  | 'get'
  | 'list'
  | 'put'
  | 'remove'
  | 'bind'
  | 'attach'
  | 'deleteBook'
  | 'clear'
  | 'commit'
  | 'migrate'
  | 'batch'
  | 'discardUnfinished';

export interface StorageRequest {
  action: StorageAction;
  args: Record<string, unknown>;
}
