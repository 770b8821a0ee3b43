// The application's own state in one plain object, beside the open book's
// workspace, and the counters that drop late results. Each part of the
// session (library and notices, reading, account, sync) reads and changes its share.
import type { StateStore } from '../../core/stateStore';
import type { AccountProfile } from '../../account/accountProfile';
import type { ReadingSource } from '../../documents/readingSource';
import type { Book } from '../../store/types';
import type { SyncStatus } from '../../sync/syncLoop';
import { defaultMapWidth } from '../workspace/split';
import type { MobileTab } from '../workspace/WorkspaceFrame';

/** Counters that drop late results; kept outside the shown state. */
export interface AppCounters {
  sessionGeneration: number;
  openGeneration: number;
  editCounter: number;
  downloadGeneration: number;
}

export interface OpenRequest {
  id: string;
  /** `performance.now()` when the open was asked for. */
  started: number;
}

/** The book the reader shows: where it reads it from, and the card's click that opened it (none for a book just imported). */
export interface ReadingState {
  source: ReadingSource;
  request: OpenRequest | null;
}

export interface AppSessionState {
  /** False until the first session refresh has settled. */
  ready: boolean;
  token: string | null;
  userId: string | null;
  bookList: Book[];
  searchText: string;
  notice: string;
  /** Set when the notice must follow later language changes. */
  noticeKey: string | null;
  importing: boolean;
  downloadingBookId: string | null;
  syncStatus: SyncStatus;
  settingsOpen: boolean;
  signInOpen: boolean;
  mobileTab: MobileTab;
  mapWidth: number;
  profile: AccountProfile | null;
  profileFailed: boolean;
  /** Raised by each request to load the profile again. */
  profileReloads: number;
  /**
   * The open book's record and where the reader reads it from: set together
   * and cleared together by the session's open book (session/openBook), the
   * only writer. The map's workspace holds the book's cards.
   */
  currentBook: Book | null;
  reading: ReadingState | null;
}

export const initialState: AppSessionState = {
  ready: false,
  token: null,
  userId: null,
  bookList: [],
  searchText: '',
  notice: '',
  noticeKey: null,
  importing: false,
  downloadingBookId: null,
  syncStatus: 'local',
  settingsOpen: false,
  signInOpen: false,
  mobileTab: 'reader',
  mapWidth: defaultMapWidth,
  profile: null,
  profileFailed: false,
  profileReloads: 0,
  currentBook: null,
  reading: null,
};

export type AppSessionStore = StateStore<AppSessionState>;
