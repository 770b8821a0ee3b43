// The application's session beside the open book's workspace, made of its
// parts by concern: the library and the notice line (session/libraryPart),
// the open book with its source (session/openBook) and its opening (session/readingPart),
// the account (session/accountPart) and synchronisation (session/syncPart),
// each with the watchers that follow its state. Screens subscribe to what
// they show; the commands live here, so every module, the import too, takes
// this one object as it is instead of an adapter of its own.
import { currentLanguage } from '../l10n';
import { analytics } from '../diagnostics/analytics';
import { errorText } from '../host/errorText';
import { holdWindowClose } from '../host/leftOnPurpose';
import { isAndroidHost } from '../host/platform';
import type { MapNode } from '../store/types';
import { confirmAction, confirmReplaceLibrary, promptText } from '../dialogs/appDialog';
import { createMapWorkspace, type MapWorkspace } from '../map/workspace';
import { createStateStore } from '../core/stateStore';
import { startWatchers } from '../core/watchers';
import { createAccountSettings, initialSettings, type AccountSettings } from '../account/accountSettings';
import { linkingProviders } from '../account/linkingProviders';
import { createSignInCommands, type SignInSession } from '../account/useSignIn';
import { serviceOrigin } from './help/serviceConfig';
import { openServicePage } from './help/servicePages';
import { closeTopmostDialog } from './navigation/backNavigation';
import { chooseBackStep } from './navigation/backStep';
import { loadAppPlugin } from './navigation/appPlugin';
import { setPreInstallHook } from './updates/appUpdater';
import { createPreInstallHook } from './app/preInstallHook';
import { lateSignInHandlers } from './session/lateSignIn';
import { screenName } from './app/screenName';
import { createWorkspaceCommands, type WorkspaceCommands } from './workspace/workspaceCommands';
import { selectNode } from './workspace/selectNode';
import type { MobileTab } from './workspace/WorkspaceFrame';
import { createAccountPart, watchAccount, type AccountPart } from './session/accountPart';
import { createLibraryPart, createNotices, watchLibrary, type LibraryPart } from './session/libraryPart';
import { initialState, type AppCounters, type AppSessionState } from './session/sessionState';
import { createOpenBook, type OpenBookPart } from './session/openBook';
import { createReadingPart, type ReadingPart } from './session/readingPart';
import { createSyncPart, watchSync, type SyncPart } from './session/syncPart';

export type { AppCounters, AppSessionState };

export interface AppSession extends LibraryPart, AccountPart, SyncPart {
  getState(): AppSessionState;
  subscribe(listener: () => void): () => void;
  readonly origin: string;
  readonly counters: AppCounters;
  readonly workspace: MapWorkspace;
  /** The open book's one owner: its record and its source. */
  readonly openedBook: OpenBookPart;
  readonly reading: ReadingPart;
  /** The map's commands with import and export beside them, as the reading screen uses them. */
  readonly commands: WorkspaceCommands;
  readonly signIn: SignInSession;
  readonly accountSettings: AccountSettings;

  fileInput(): HTMLInputElement | null;
  /** The browser's hidden file input, as the layout mounts and unmounts it. */
  attachFileInput(input: HTMLInputElement | null): void;

  setSearchText(text: string): void;
  setMobileTab(tab: MobileTab): void;
  setMapWidth(width: number): void;

  confirm(message: string): Promise<boolean>;
  confirmReplaceLibrary(): Promise<boolean>;
  language(): string;
  openServicePage(url: string): Promise<void>;

  selectNode(node: MapNode): void;
  /** One back action: the topmost dialog, then the App's own screens in order. */
  goBack(): void;

  /** Starts the session refresh, the sync loop and what follows the state; the returned function stops them. */
  start(): () => void;
}

export interface AppSessionOptions {
  /** The service origin; empty when the app runs without a service. */
  origin?: string;
}

export function createAppSession(options: AppSessionOptions = {}): AppSession {
  const origin = options.origin ?? serviceOrigin;
  // Without a service there is no refresh to wait for: the first render is
  // already the library, and the waiting screen is never painted for a frame.
  const store = createStateStore<AppSessionState>({ ...initialState, ready: !origin });
  const state = store.getState;
  const counters: AppCounters = { sessionGeneration: 0, openGeneration: 0, editCounter: 0, downloadGeneration: 0 };
  let fileInput: HTMLInputElement | null = null;

  const notices = createNotices(store);
  const { showNotice } = notices;
  const sync = createSyncPart({ store, origin, session: () => session, showNotice });

  const workspace = createMapWorkspace(
    {
      ready: () => state().ready,
      userId: () => state().userId,
      sessionGeneration: () => counters.sessionGeneration,
      syncClient: sync.syncClient,
      syncFailed: () => store.update({ syncStatus: 'failed' }),
      showNotice,
      promptText,
      analyticsEvent: (name) => analytics.event(name),
      showReaderTab: () => store.update({ mobileTab: 'reader' }),
      openBook: () => state().currentBook,
      updateOpenBook: (book) => openBook.update(book),
    },
    counters,
  );
  const openBook = createOpenBook(store, workspace);
  const reading = createReadingPart({
    store,
    counters,
    workspace,
    openBook,
    syncClient: sync.syncClient,
    syncFailed: () => store.update({ syncStatus: 'failed' }),
    showNotice,
  });
  const library = createLibraryPart({ store, counters, openBook, reading, notices, session: () => session });
  const account = createAccountPart({ store, counters, openBook, notices, session: () => session });

  // The parts made from the session itself are added below; every command reads them through `session`.
  const core: Omit<AppSession, 'commands' | 'signIn' | 'accountSettings'> = {
    ...library,
    ...account,
    ...sync,
    getState: state,
    subscribe: store.subscribe,
    origin,
    counters,
    workspace,
    openedBook: openBook,
    reading,

    fileInput: () => fileInput,
    attachFileInput(input) {
      fileInput = input;
    },

    setSearchText: (searchText) => store.update({ searchText }),
    setMobileTab: (mobileTab) => store.update({ mobileTab }),
    setMapWidth: (mapWidth) => store.update({ mapWidth }),

    confirm: confirmAction,
    confirmReplaceLibrary,
    language: currentLanguage,
    openServicePage: (url) => openServicePage(url, origin),

    selectNode(node) {
      const change = selectNode(node, state().mapWidth, Date.now());
      workspace.selectNode(change.selectedNodeId);
      if (!change.jump) return;
      store.update({ mapWidth: change.jump.mapWidth });
      workspace.setReaderJump(change.jump.readerJump);
      store.update({ mobileTab: change.jump.mobileTab });
    },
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
        bookOpen: state().currentBook !== null,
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

  // Each part's watchers, and the screen's name and the updater's hook that
  // follow the whole state, run once the state has settled.
  function start(): () => void {
    const form = session.signIn.form;
    const watchers = startWatchers([store, workspace, form]);
    const { watch } = watchers;
    watchAccount(watchers, {
      store,
      origin,
      counters,
      account,
      watchDeviceSignIn: () => session.signIn.watchDeviceSignIn(),
      resetSettings: () => session.accountSettings.reset(),
    });
    watchLibrary(watch, store, notices);
    watchSync(watch, { store, counters, workspace, openBook, sync, setBookList: library.setBookList, showNotice });

    const openBookId = () => state().currentBook?.id ?? null;
    const signedIn = () => Boolean(state().token && state().userId);
    watch(
      () => [state().token, state().userId, form.getState().mode, state().signInOpen, state().currentBook, signedIn()],
      () =>
        analytics.screen(
          screenName({
            signInOpen: state().signInOpen,
            signedIn: signedIn(),
            mode: form.getState().mode,
            bookOpen: state().currentBook !== null,
          }),
        ),
    );

    // The open book's edit queue is one per (book, user) pair; the hook follows it.
    watch(
      () => [openBookId(), state().userId, state().importing, form.getState().busy],
      () => setPreInstallHook(createPreInstallHook(state().importing || form.getState().busy, () => workspace.flush())),
    );

    // A window closed at once after an edit waits for its write.
    const releaseClose = holdWindowClose(() => workspace.flush());
    return () => {
      releaseClose();
      watchers.stop();
    };
  }

  return session;
}
