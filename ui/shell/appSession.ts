// The application's own state in one plain object, beside the open book's
// workspace: the account and its session, the book list, the sync status, the
// notice line, import and download, and the counters that drop late results.
// Screens subscribe to what they show; the commands live here, so every module
// takes this one object instead of an adapter of its own.
import { translate, currentLanguage } from '../l10n';
import { analytics } from '../diagnostics/analytics';
import { errorText } from '../host/errorText';
import { isAndroidHost } from '../host/platform';
import { listBooks } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { confirmAction, confirmReplaceLibrary, promptText } from '../dialogs/appDialog';
import { createMapWorkspace, type MapWorkspace } from '../map/workspace';
import { createStateStore } from '../map/workspaceStore';
import type { AccountProfile } from '../account/accountProfile';
import type { AccountSession } from '../account/accountSession';
import { createAccountSettings, initialSettings, type AccountSettings } from '../account/accountSettings';
import { linkingProviders } from '../account/linkingProviders';
import { handleSignOut } from '../account/signOutHandler';
import { watchAccountProfile } from '../account/accountProfileWatch';
import { createSignInCommands, type SignInSession } from '../account/useSignIn';
import type { CloudSyncClient } from '../sync/cloudSyncClient';
import type { SyncStatus } from '../sync/syncLoop';
import { importUnderWay } from '../import/importUnderWay';
import { readChosenFile } from '../import/readChosenFile';
import { serviceOrigin } from './help/serviceConfig';
import { openServicePage } from './help/servicePages';
import { deleteLibraryBook, renameLibraryBook } from './library/libraryActions';
import { closeTopmostDialog } from './navigation/backNavigation';
import { chooseBackStep } from './navigation/backStep';
import { loadAppPlugin } from './navigation/appPlugin';
import { setPreInstallHook } from './updates/appUpdater';
import { noticeFromError } from './app/notice';
import { createPreInstallHook } from './app/preInstallHook';
import { lateCloudBookDownload, lateCloudSyncClient, startLateSyncLoop } from './app/lateSync';
import { lateSignInHandlers } from './app/lateSignIn';
import { takeRestartMark } from './app/restartNotice';
import { screenName } from './app/screenName';
import { startSessionRefresh } from './app/sessionRefreshLoop';
import { createWorkspaceCommands, type WorkspaceCommands } from './workspace/workspaceCommands';
import { selectNode } from './workspace/selectNode';
import { defaultMapWidth } from './workspace/split';
import type { MobileTab } from './workspace/WorkspaceFrame';

const noticeMs = 4200;

/** Counters that drop late results; kept outside the shown state. */
export interface AppCounters {
  sessionGeneration: number;
  openGeneration: number;
  editCounter: number;
  downloadGeneration: number;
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
}

const initialState: AppSessionState = {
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
};

export interface AppSession {
  getState(): AppSessionState;
  subscribe(listener: () => void): () => void;
  readonly origin: string;
  readonly counters: AppCounters;
  readonly workspace: MapWorkspace;
  /** The map's commands with import and export beside them, as the reading screen uses them. */
  readonly commands: WorkspaceCommands;
  readonly signIn: SignInSession;
  readonly accountSettings: AccountSettings;

  ready(): boolean;
  token(): string | null;
  userId(): string | null;
  bookList(): readonly Book[];
  importing(): boolean;
  /** The signed-in account's sync client, or null. */
  syncClient(): CloudSyncClient | null;
  fileInput(): HTMLInputElement | null;
  /** The browser's hidden file input, as the layout mounts and unmounts it. */
  attachFileInput(input: HTMLInputElement | null): void;

  showNotice(text: string): void;
  /** A notice by its message key, so that it follows a later change of language. */
  showNoticeKey(key: string): void;
  /** The message of a failure; an account error keeps its key. */
  showError(error: unknown): void;

  setSession(session: Pick<AccountSession, 'token' | 'userId'> | null): void;
  setReady(): void;
  setBookList(change: Book[] | ((books: Book[]) => Book[])): void;
  setImporting(importing: boolean): void;
  setDownloadingBookId(id: string | null): void;
  setSyncStatus(status: SyncStatus): void;
  setSearchText(text: string): void;
  setMobileTab(tab: MobileTab): void;
  setMapWidth(width: number): void;
  setSettingsOpen(open: boolean): void;
  setSignInOpen(open: boolean): void;
  /** The account menu's sign-in: the screen opens on an empty notice line. */
  openSignIn(): void;

  confirm(message: string): Promise<boolean>;
  confirmReplaceLibrary(): Promise<boolean>;
  language(): string;
  openServicePage(url: string): Promise<void>;
  reloadProfile(): void;

  signOut(): Promise<void>;
  /** Empties the account's state: session, book list, open book, sign-in screen, sync status, transfers. */
  clearAccountState(): void;
  /** Signs out with an empty library once the account is gone. */
  accountDeleted(): void;

  /** Leaves the open book and reads the library again. */
  closeBook(): void;
  selectNode(node: MapNode): void;
  importPickedFile(file: File): Promise<void>;
  downloadBook(bookId: string): Promise<void>;
  deleteBook(book: Book): Promise<void>;
  renameBook(book: Book): Promise<void>;
  /** One back action: the topmost dialog, then the App's own screens in order. */
  goBack(): void;

  /** Starts the session refresh, the sync loop and what follows the state; the returned function stops them. */
  start(): () => void;
}

export interface AppSessionOptions {
  /** The service origin; empty when the app runs without a service. */
  origin?: string;
}

type Cleanup = (() => void) | void;

export function createAppSession(options: AppSessionOptions = {}): AppSession {
  const origin = options.origin ?? serviceOrigin;
  // Without a service there is no refresh to wait for: the first render is
  // already the library, and the waiting screen is never painted for a frame.
  const store = createStateStore<AppSessionState>({ ...initialState, ready: !origin });
  const state = store.getState;
  const counters: AppCounters = { sessionGeneration: 0, openGeneration: 0, editCounter: 0, downloadGeneration: 0 };
  let fileInput: HTMLInputElement | null = null;

  // One client per (token, user) pair, made when first asked for.
  let client: { token: string | null; userId: string | null; value: CloudSyncClient | null } | null = null;
  const syncClient = () => {
    const { token, userId } = state();
    if (client?.token !== token || client.userId !== userId) {
      client = { token, userId, value: origin && token && userId ? lateCloudSyncClient({ baseUrl: origin, token, userId }) : null };
    }
    return client.value;
  };

  const showNotice = (text: string) => store.update({ notice: text, noticeKey: null });
  const showNoticeKey = (key: string) => store.update({ notice: translate(key), noticeKey: key });

  const workspace = createMapWorkspace(
    {
      ready: () => state().ready,
      userId: () => state().userId,
      sessionGeneration: () => counters.sessionGeneration,
      syncClient,
      syncFailed: () => store.update({ syncStatus: 'failed' }),
      showNotice,
      promptText,
      analyticsEvent: (name) => analytics.event(name),
      showReaderTab: () => store.update({ mobileTab: 'reader' }),
    },
    counters,
  );

  // The parts made from the session itself are added below; every command reads them through `session`.
  const core: Omit<AppSession, 'commands' | 'signIn' | 'accountSettings'> = {
    getState: state,
    subscribe: store.subscribe,
    origin,
    counters,
    workspace,

    ready: () => state().ready,
    token: () => state().token,
    userId: () => state().userId,
    bookList: () => state().bookList,
    importing: () => state().importing,
    syncClient,
    fileInput: () => fileInput,
    attachFileInput(input) {
      fileInput = input;
    },

    showNotice,
    showNoticeKey,
    showError(error) {
      store.update(noticeFromError(error));
    },

    setSession: (next) => store.update({ token: next?.token ?? null, userId: next?.userId ?? null }),
    setReady: () => store.update({ ready: true }),
    setBookList: (change) => store.update({ bookList: typeof change === 'function' ? change(state().bookList) : change }),
    setImporting: (importing) => store.update({ importing }),
    setDownloadingBookId: (downloadingBookId) => store.update({ downloadingBookId }),
    setSyncStatus: (syncStatus) => store.update({ syncStatus }),
    setSearchText: (searchText) => store.update({ searchText }),
    setMobileTab: (mobileTab) => store.update({ mobileTab }),
    setMapWidth: (mapWidth) => store.update({ mapWidth }),
    setSettingsOpen: (settingsOpen) => store.update({ settingsOpen }),
    setSignInOpen: (signInOpen) => store.update({ signInOpen }),
    openSignIn() {
      showNotice('');
      store.update({ signInOpen: true });
    },

    confirm: confirmAction,
    confirmReplaceLibrary,
    language: currentLanguage,
    openServicePage: (url) => openServicePage(url, origin),
    reloadProfile: () => store.update({ profileReloads: state().profileReloads + 1 }),

    signOut: () => handleSignOut(session),
    clearAccountState() {
      workspace.closeBook();
      store.update({ token: null, userId: null, bookList: [], signInOpen: false, syncStatus: 'local', importing: false, downloadingBookId: null });
    },
    accountDeleted() {
      counters.sessionGeneration += 1;
      workspace.closeBook();
      store.update({ token: null, userId: null, bookList: [], settingsOpen: false });
      showNotice(translate('app.c341ebaaa213'));
    },

    closeBook() {
      workspace.closeBook();
      // A listing that a sign-out or another account overtook is of a library no longer shown.
      const generation = counters.sessionGeneration;
      listBooks().then((books) => {
        if (counters.sessionGeneration === generation) store.update({ bookList: books });
      }, () => {});
    },
    selectNode(node) {
      const change = selectNode(node, state().mapWidth, Date.now());
      workspace.selectNode(change.selectedNodeId);
      if (!change.jump) return;
      store.update({ mapWidth: change.jump.mapWidth });
      workspace.setReaderJump(change.jump.readerJump);
      store.update({ mobileTab: change.jump.mobileTab });
    },
    async importPickedFile(file) {
      const generation = counters.sessionGeneration;
      let bytes: ArrayBuffer;
      try {
        bytes = await readChosenFile(file);
      } catch (error) {
        if (counters.sessionGeneration === generation) showNotice(translate('app.d36c5ca5130f', { p0: errorText(error) }));
        return;
      }
      if (counters.sessionGeneration === generation) await session.commands.importDocument(file.name, bytes);
    },
    downloadBook: (bookId) => download(bookId),
    deleteBook: (book) => deleteLibraryBook(session, book),
    renameBook: (book) => renameLibraryBook(session, book),
    goBack() {
      if (closeTopmostDialog()) return;
      const map = workspace.getState();
      const form = session.signIn.form.getState();
      const step = chooseBackStep({
        paletteOpen: map.paletteNodeId !== null,
        noteOpen: map.noteNodeId !== null,
        nodeMenuOpen: map.menuNodeId !== null,
        settingsOpen: state().settingsOpen,
        signInOpen: state().signInOpen,
        recovering: form.recovering,
        signup: form.mode === 'signup',
        bookOpen: map.currentBook !== null,
        ready: state().ready,
        androidHost: isAndroidHost(),
      });
      if (step === 'palette') workspace.closePalette();
      else if (step === 'note') workspace.closeNoteDialog();
      else if (step === 'nodeMenu') workspace.closeNodeMenu();
      else if (step === 'settings') session.setSettingsOpen(false);
      // The back action closes the screen and keeps every field, the passwords too.
      else if (step === 'signIn') session.setSignInOpen(false);
      else if (step === 'recovery') session.signIn.resetSignInForm(false);
      else if (step === 'signup') session.signIn.toggleSignInMode();
      else if (step === 'closeBook') session.closeBook();
      else if (step === 'exitApp') {
        // No message of its own exists for a failed exit; the host's sentence says what went wrong.
        loadAppPlugin()
          .then((plugin) => plugin.exit(0))
          .catch((error: unknown) => showNotice(errorText(error)));
      }
    },

    start: () => start(),
  };
  const session: AppSession = Object.assign(core, {
    commands: createWorkspaceCommands(core),
    signIn: createSignInCommands(core, (form) => lateSignInHandlers(core, form)),
    accountSettings: createAccountSettings(core, createStateStore(initialSettings), linkingProviders),
  });
  const download = lateCloudBookDownload(session);

  // What follows the state runs once the state has settled, after every change
  // made in the same moment, as the effects of a rendered component would.
  function start(): () => void {
    const watchers: (() => void)[] = [];
    let scheduled = false;
    let stopped = false;
    const schedule = () => {
      if (scheduled || stopped) return;
      scheduled = true;
      queueMicrotask(() => {
        scheduled = false;
        if (!stopped) for (const check of watchers) check();
      });
    };
    const cleanups: (() => void)[] = [];
    const watch = (deps: () => readonly unknown[], run: () => Cleanup) => {
      let last = deps();
      let cleanup = run();
      watchers.push(() => {
        const next = deps();
        if (next.every((value, index) => Object.is(value, last[index]))) return;
        last = next;
        cleanup?.();
        cleanup = run();
      });
      cleanups.push(() => cleanup?.());
    };
    const form = session.signIn.form;
    const unsubscribe = [store.subscribe(schedule), workspace.subscribe(schedule), form.subscribe(schedule)];

    const stopRefresh = startSessionRefresh({
      origin,
      sessionGeneration: () => counters.sessionGeneration,
      setReady: session.setReady,
      setSession: session.setSession,
      setFailed: () => session.setSyncStatus('failed'),
    });
    const stopDeviceWatch = session.signIn.watchDeviceSignIn();

    // The profile is loaded again, from nothing, whenever the session changes, the
    // settings open or close, or the reader asks; a load overtaken by the next one is dropped.
    watch(
      () => [state().token, state().userId, state().settingsOpen, state().profileReloads],
      () => {
        store.update({ profile: null, profileFailed: false });
        return watchAccountProfile(origin, state().token, state().userId, {
          loaded: (profile) => store.update({ profile, profileFailed: false }),
          failed: () => store.update({ profileFailed: true }),
        });
      },
    );

    // Library load and dialog reset: a new account, or the first moment of readiness.
    watch(
      () => [state().userId, state().ready],
      () => {
        store.update({ settingsOpen: false, downloadingBookId: null });
        session.accountSettings.reset();
        if (!state().ready) return;
        let current = true;
        // Marks for the start benchmark (bench/start): the library's first store call and its answer.
        performance.mark('tervalon:library asked');
        listBooks().then(
          (books) => {
            performance.mark('tervalon:library listed');
            if (current) store.update({ bookList: books });
          },
          () => {
            if (current) showNotice(translate('app.1457a5e89be6'));
          },
        );
        return () => {
          current = false;
        };
      },
    );

    // The sync loop restarts with every new client, token or open book.
    const openBookId = () => workspace.getState().currentBook?.id ?? null;
    watch(
      () => [syncClient(), state().token, openBookId()],
      () => {
        const running = syncClient();
        if (!running || !state().token) return;
        return startLateSyncLoop({
          client: running,
          openBookId: openBookId(),
          counters,
          workspaceKey: workspace.workspaceKey,
          setSyncStatus: session.setSyncStatus,
          setBookList: session.setBookList,
          showSyncedBook: workspace.showSyncedBook,
          closeDeletedBook: () => {
            workspace.clearOpenBook();
            showNotice(translate('app.5ce2310d502b'));
          },
        });
      },
    );

    // Nothing was lost with the page: what it had saved is in the store. An
    // import under way did not finish, and the reader is told which.
    const stoppedImport = importUnderWay.take();
    if (takeRestartMark()) {
      if (stoppedImport) showNotice(translate('common.restartedDuringImport', { p0: stoppedImport }));
      else showNoticeKey('common.restarted');
    }

    // The notice line hides 4.2 s after it was set, but never while the sign-in screen shows it.
    watch(
      () => [state().notice, state().token, state().signInOpen],
      () => {
        if (!state().notice || state().signInOpen) return;
        const timer = setTimeout(() => store.update({ notice: '' }), noticeMs);
        return () => clearTimeout(timer);
      },
    );

    const signedIn = () => Boolean(state().token && state().userId);
    watch(
      () => [state().token, state().userId, form.getState().mode, state().signInOpen, workspace.getState().currentBook, signedIn()],
      () =>
        analytics.screen(
          screenName({
            signInOpen: state().signInOpen,
            signedIn: signedIn(),
            mode: form.getState().mode,
            bookOpen: workspace.getState().currentBook !== null,
          }),
        ),
    );

    // The open book's edit queue is one per (book, user) pair; the hook follows it.
    watch(
      () => [openBookId(), state().userId, state().importing, form.getState().busy],
      () => setPreInstallHook(createPreInstallHook(state().importing || form.getState().busy, () => workspace.flush())),
    );

    return () => {
      stopped = true;
      for (const off of unsubscribe) off();
      stopRefresh();
      stopDeviceWatch();
      for (const cleanup of cleanups) cleanup();
    };
  }

  return session;
}
