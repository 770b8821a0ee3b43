import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent, type ReactElement } from 'react';
import { currentLanguage, LanguageSwitcher, translate, useLanguage } from '../l10n';
import { analytics } from '../diagnostics/analytics';
import { listBooks } from '../store/storeClient';
import { errorText } from '../host/errorText';
import { isAndroidHost } from '../host/platform';
import type { Book } from '../store/types';
import { confirmAction, confirmReplaceLibrary, promptText } from '../dialogs/appDialog';
import { NodeMenuDialog } from '../map/NodeMenuDialog';
import { NoteDialog } from '../map/NoteDialog';
import { PaletteDialog } from '../map/PaletteDialog';
import { listMoveTargets, mainRootOf } from '../map/tree';
import { useMapWorkspace } from '../map/useMapWorkspace';
import { createMapWorkspace } from '../map/workspace';
import { BrandMark, Icon } from './Icon';
import { HelpMenu } from './help/HelpMenu';
import { LegalLinks } from './help/LegalLinks';
import { serviceOrigin } from './help/serviceConfig';
import { openServicePage } from './help/servicePages';
import { LibraryScreen } from './library/LibraryScreen';
import { deleteLibraryBook, renameLibraryBook, type LibraryHost } from './library/libraryActions';
import { closeTopmostDialog, useBackGesture } from './navigation/backNavigation';
import { chooseBackStep } from './navigation/backStep';
import { loadAppPlugin } from './navigation/appPlugin';
import { WorkspaceFrame, type MobileTab } from './workspace/WorkspaceFrame';
import { defaultMapWidth } from './workspace/split';
import { selectNode } from './workspace/selectNode';
import { noticeFromError } from './app/notice';
import { takeRestartMark } from './app/restartNotice';
import { screenName } from './app/screenName';
import { createPreInstallHook } from './app/preInstallHook';
import { useSessionRefresh } from './app/useSessionRefresh';
import { startSyncLoop } from '../sync/syncLoop';
import { createCloudBookDownload } from '../sync/cloudBookDownload';
import { setPreInstallHook } from './updates/appUpdater';
import { UpdateMenuEntry } from './updates/UpdateMenuEntry';
import { AccountPopover } from '../account/AccountPopover';
import { AccountSettingsDialog } from '../account/AccountSettingsDialog';
import { AccountSignInScreen } from '../account/AccountSignInScreen';
import { DeviceCodeDialog } from '../account/DeviceCodeDialog';
import { linkingProviders } from '../account/linkingProviders';
import { SignInDialog } from '../account/SignInDialog';
import { handleSignOut } from '../account/signOutHandler';
import { useAccountProfile } from '../account/useAccountProfile';
import { useAccountSettings } from '../account/useAccountSettings';
import { useSignIn } from '../account/useSignIn';
import { createCloudSyncClient, type CloudSyncClient } from '../sync/cloudSyncClient';
import type { SyncStatus } from '../sync/syncLoop';
import { acceptedFileTypes, createWorkspaceCommands, readChosenFile, type AppCounters, type WorkspaceHost } from './seams/reading';
import './styles.css';

const noticeMs = 4200;

export function App(): ReactElement {
  useLanguage();

  const [bookList, setBookList] = useState<Book[]>([]);
  const [searchText, setSearchText] = useState('');
  const [mobileTab, setMobileTab] = useState<MobileTab>('reader');
  const [mapWidth, setMapWidth] = useState(defaultMapWidth);
  const [notice, setNotice] = useState('');
  const [noticeKey, setNoticeKey] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const [downloadingBookId, setDownloadingBookId] = useState<string | null>(null);
  const [token, setToken] = useState<string | null>(null);
  const [userId, setUserId] = useState<string | null>(null);
  const [ready, setReady] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [signInOpen, setSignInOpen] = useState(false);
  const [syncStatus, setSyncStatus] = useState<SyncStatus>('local');

  // Kept outside the render state.
  const counters = useRef<AppCounters>({ sessionGeneration: 0, openGeneration: 0, editCounter: 0, downloadGeneration: 0 }).current;
  const fileInputRef = useRef<HTMLInputElement>(null);
  const workspaceRef = useRef<HTMLElement>(null);

  const signedIn = Boolean(token && userId);

  // Handlers run after the render that created them; they read the latest state from here.
  const latest = useRef({ bookList, importing, ready, token, userId, signInOpen, settingsOpen });
  latest.current = { bookList, importing, ready, token, userId, signInOpen, settingsOpen };

  const showNotice = useCallback((text: string) => {
    setNotice(text);
    setNoticeKey(null);
  }, []);

  const showError = useCallback((error: unknown) => {
    const next = noticeFromError(error);
    setNotice(next.notice);
    setNoticeKey(next.noticeKey);
  }, []);

  const showNoticeKey = useCallback((key: string) => {
    setNotice(translate(key));
    setNoticeKey(key);
  }, []);

  const signInForm = useSignIn({
    origin: serviceOrigin,
    counters,
    showNotice,
    showNoticeKey,
    showError,
    setSession: (session) => {
      setToken(session.token);
      setUserId(session.userId);
    },
    setSignInOpen,
    confirmReplaceLibrary,
    language: currentLanguage,
    openServicePage: (url) => openServicePage(url, serviceOrigin),
  });

  const syncClient = useMemo(
    () => (serviceOrigin && token && userId ? createCloudSyncClient({ baseUrl: serviceOrigin, token, userId }) : null),
    [token, userId],
  );
  const latestSyncClient = useRef<CloudSyncClient | null>(syncClient);
  latestSyncClient.current = syncClient;

  // The open book's map, its selection, dialogs and history live in one object; the App subscribes to it.
  const [mapWorkspace] = useState(() =>
    createMapWorkspace(
      {
        ready: () => latest.current.ready,
        userId: () => latest.current.userId,
        sessionGeneration: () => counters.sessionGeneration,
        syncClient: () => latestSyncClient.current,
        syncFailed: () => setSyncStatus('failed'),
        showNotice,
        promptText,
        analyticsEvent: (name) => analytics.event(name),
        showReaderTab: () => setMobileTab('reader'),
      },
      counters,
    ),
  );
  const {
    currentBook,
    openRequest,
    nodes,
    selectedNodeId,
    focusNodeId,
    pasteSource,
    readerJump,
    paletteNodeId,
    paletteAnchor,
    menuNodeId,
    noteNodeId,
    noteText,
    undoStack,
    redoStack,
  } = useMapWorkspace(mapWorkspace);

  const { profile: accountProfile, failed: profileFailed, reload: reloadProfile } = useAccountProfile(
    serviceOrigin,
    token,
    userId,
    settingsOpen,
  );
  const accountSettings = useAccountSettings({
    origin: serviceOrigin,
    token,
    userId,
    sessionGeneration: () => counters.sessionGeneration,
    showNotice,
    showError,
    reloadProfile,
    confirm: confirmAction,
    openServicePage,
    cancelSync: () => latestSyncClient.current?.cancel(),
    accountDeleted: () => {
      counters.sessionGeneration += 1;
      setToken(null);
      setUserId(null);
      setBookList([]);
      mapWorkspace.closeBook();
      setSettingsOpen(false);
      showNotice(translate('app.c341ebaaa213'));
    },
    providers: linkingProviders,
  });

  const closeBook = useCallback(() => {
    mapWorkspace.closeBook();
    // A listing that a sign-out or another account overtook is of a library no longer shown.
    const generation = counters.sessionGeneration;
    listBooks().then((books) => {
      if (counters.sessionGeneration === generation) setBookList(books);
    }, () => {});
  }, [mapWorkspace]);

  // Import and export reach the App through this one handle.
  const hostRef = useRef<WorkspaceHost | null>(null);

  hostRef.current ??= {
    state: () => latest.current,
    setImporting,
    setBookList: (change) => setBookList(change),
    counters,
    workspace: mapWorkspace,
    syncClient: () => latestSyncClient.current,
    fileInput: () => fileInputRef.current,
    showNotice,
    showError,
    setSyncStatus,
  };
  const host = hostRef.current;
  const commands = useMemo(() => createWorkspaceCommands(host), [host]);
  const signOut = () =>
    handleSignOut({
      origin: serviceOrigin,
      counters,
      session: () => latest.current,
      syncClient: () => latestSyncClient.current,
      clearAccountState: () => {
        setToken(null);
        setUserId(null);
        setBookList([]);
        mapWorkspace.closeBook();
        setSignInOpen(false);
        setSyncStatus('local');
        setImporting(false);
        setDownloadingBookId(null);
      },
      showNoticeKey,
    });

  const libraryHost: LibraryHost = {
    ready: () => latest.current.ready,
    userId: () => latest.current.userId,
    counters,
    currentBook: () => mapWorkspace.getState().currentBook,
    syncClient: () => latestSyncClient.current,
    setBookList: (change) => setBookList(change),
    clearOpenBook: mapWorkspace.clearOpenBook,
    setCurrentBook: mapWorkspace.replaceOpenBook,
    showNotice,
    setSyncStatus,
  };

  useSessionRefresh({
    origin: serviceOrigin,
    sessionGeneration: () => counters.sessionGeneration,
    setReady: () => setReady(true),
    setSession: (session) => {
      setToken(session?.token ?? null);
      setUserId(session?.userId ?? null);
    },
    setFailed: () => setSyncStatus('failed'),
  });

  // Library load and dialog reset: a new account, or the first moment of readiness.
  useEffect(() => {
    setSettingsOpen(false);
    accountSettings.reset();
    setDownloadingBookId(null);
    if (!ready) return;
    let current = true;
    listBooks().then(
      (books) => {
        if (current) setBookList(books);
      },
      () => {
        if (current) showNotice(translate('app.1457a5e89be6'));
      },
    );
    return () => {
      current = false;
    };
  }, [userId, ready]);

  // The sync loop restarts with every new client, token or open book.
  const openBookId = currentBook?.id ?? null;
  useEffect(() => {
    if (!syncClient || !token) return;
    return startSyncLoop({
      client: syncClient,
      openBookId,
      counters,
      workspaceKey: mapWorkspace.workspaceKey,
      setSyncStatus,
      setBookList,
      showSyncedBook: mapWorkspace.showSyncedBook,
      closeDeletedBook: () => {
        mapWorkspace.clearOpenBook();
        showNotice(translate('app.5ce2310d502b'));
      },
    });
  }, [syncClient, token, openBookId]);

  const downloadCloudBook = createCloudBookDownload({
    syncClient: () => latestSyncClient.current,
    counters,
    setDownloadingBookId,
    setBookList,
    showNotice,
  });

  // Nothing was lost with the page: what it had saved is in the store.
  useEffect(() => {
    if (takeRestartMark()) showNoticeKey('common.restarted');
  }, []);

  // The notice line hides 4.2 s after it was set, but never while the sign-in screen shows it.
  useEffect(() => {
    if (!notice || signInOpen) return;
    const timer = setTimeout(() => setNotice(''), noticeMs);
    return () => clearTimeout(timer);
  }, [notice, token, signInOpen]);

  useEffect(() => {
    analytics.screen(screenName({ signInOpen, signedIn, mode: signInForm.mode, bookOpen: currentBook !== null }));
  }, [token, userId, signInForm.mode, signInOpen, currentBook, signedIn]);

  // The open book's edit queue is one per (book, user) pair; the hook follows it.
  const currentBookId = currentBook?.id ?? null;
  useEffect(
    () => setPreInstallHook(createPreInstallHook(importing || signInForm.busy, () => mapWorkspace.flush())),
    [mapWorkspace, currentBookId, userId, importing, signInForm.busy],
  );

  const handleBack = () => {
    if (closeTopmostDialog()) return;
    const state = latest.current;
    const map = mapWorkspace.getState();
    const step = chooseBackStep({
      paletteOpen: map.paletteNodeId !== null,
      noteOpen: map.noteNodeId !== null,
      nodeMenuOpen: map.menuNodeId !== null,
      settingsOpen: state.settingsOpen,
      signInOpen: state.signInOpen,
      recovering: signInForm.recovering,
      signup: signInForm.mode === 'signup',
      bookOpen: map.currentBook !== null,
      ready: state.ready,
      androidHost: isAndroidHost(),
    });
    if (step === 'palette') mapWorkspace.closePalette();
    else if (step === 'note') mapWorkspace.closeNoteDialog();
    else if (step === 'nodeMenu') mapWorkspace.closeNodeMenu();
    else if (step === 'settings') setSettingsOpen(false);
    // The back action closes the screen and keeps every field, the passwords too.
    else if (step === 'signIn') setSignInOpen(false);
    else if (step === 'recovery') signInForm.resetSignInForm(false);
    else if (step === 'signup') signInForm.toggleSignInMode();
    else if (step === 'closeBook') closeBook();
    else if (step === 'exitApp') {
      // No message of its own exists for a failed exit; the host's sentence says what went wrong.
      loadAppPlugin()
        .then((plugin) => plugin.exit(0))
        .catch((error: unknown) => showNotice(errorText(error)));
    }
  };
  useBackGesture(handleBack);

  const onFilePicked = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    const session = counters.sessionGeneration;
    let bytes: ArrayBuffer;
    try {
      bytes = await readChosenFile(file);
    } catch (error) {
      if (counters.sessionGeneration === session) showNotice(translate('app.d36c5ca5130f', { p0: errorText(error) }));
      return;
    }
    if (counters.sessionGeneration === session) await commands.importDocument(file.name, bytes);
  };

  const noticeText = noticeKey ? translate(noticeKey) : notice;
  const signInScreenElement = (
    <AccountSignInScreen
      ready={ready}
      brand={<img src="./icon.svg" width={32} height={32} alt="" />}
      legal={<LegalLinks />}
      notice={noticeText}
      signedIn={signedIn}
      signIn={signInForm}
    />
  );

  if (!ready || (signInOpen && !signedIn)) return signInScreenElement;

  const paletteNode = paletteNodeId ? nodes.find((node) => node.id === paletteNodeId) : undefined;
  const menuNode = menuNodeId ? nodes.find((node) => node.id === menuNodeId) : undefined;
  const noteNode = noteNodeId ? nodes.find((node) => node.id === noteNodeId) : undefined;

  return (
    <div className={currentBook ? 'app app-reading' : 'app app-library'}>
      {!currentBook && (
        <aside className="app-sidebar" aria-label={translate('app.d8c47e9776cf')}>
          <nav className="sidebar-nav" aria-label={translate('app.e252bdf7bc9e')}>
            <button
              type="button"
              className="active"
              aria-current="page"
              aria-label={translate('app.da2c2d29f9ab')}
              title={translate('app.da2c2d29f9ab')}
              onClick={() => setSearchText('')}
            >
              <Icon name="library" size={22} />
            </button>
            <button
              type="button"
              aria-label={translate('app.c074c3fd9f28')}
              title={translate('app.c074c3fd9f28')}
              disabled={importing}
              onClick={() => void commands.pickAndImport()}
            >
              <Icon name="plus" size={24} />
            </button>
          </nav>
          <div className="sidebar-bottom">
            <HelpMenu />
            <LanguageSwitcher compact />
            <AccountPopover
              signedIn={signedIn}
              onSignIn={() => {
                showNotice('');
                setSignInOpen(true);
              }}
              name={accountProfile?.displayName}
              email={accountProfile?.email}
              avatarUrl={accountProfile?.avatarUrl}
              syncStatus={syncStatus}
              onSettings={() => setSettingsOpen(true)}
              onSignOut={() => void signOut()}
              updateEntry={(onOpen) => <UpdateMenuEntry onOpen={onOpen} />}
            />
          </div>
        </aside>
      )}
      <input ref={fileInputRef} type="file" hidden accept={acceptedFileTypes} onChange={(event) => void onFilePicked(event)} />
      {!currentBook && (
        <header className="app-header">
          <div className="brand">
            <span className="brand-mark">
              <BrandMark />
            </span>
            Tervalon
          </div>
          <span className="header-separator" />
          <span className="header-caption">{translate('app.52665e5d5a5f')}</span>
          <span className="header-spacer" />
        </header>
      )}
      {currentBook ? (
        <WorkspaceFrame
          workspaceRef={workspaceRef}
          currentBook={currentBook}
          openRequest={openRequest}
          nodes={nodes}
          selectedNodeId={selectedNodeId}
          focusNodeId={focusNodeId}
          readerJump={readerJump}
          mapWidth={mapWidth}
          mobileTab={mobileTab}
          canUndo={undoStack.length > 0}
          canRedo={redoStack.length > 0}
          commands={commands}
          setMapWidth={setMapWidth}
          setMobileTab={setMobileTab}
          onSelect={(node) => {
            const change = selectNode(node, mapWidth, Date.now());
            mapWorkspace.selectNode(change.selectedNodeId);
            if (!change.jump) return;
            setMapWidth(change.jump.mapWidth);
            mapWorkspace.setReaderJump(change.jump.readerJump);
            setMobileTab(change.jump.mobileTab);
          }}
          onMenu={mapWorkspace.openNodeMenu}
          onLeaveFocus={mapWorkspace.leaveFocus}
          onClose={closeBook}
        />
      ) : (
        <LibraryScreen
          bookList={bookList}
          searchText={searchText}
          downloadingBookId={downloadingBookId}
          signedIn={Boolean(token)}
          onSearch={setSearchText}
          onPick={() => void commands.pickAndImport()}
          onOpen={(book) => void commands.openBook(book.id)}
          onDownload={(book) => void downloadCloudBook(book.id)}
          onExport={(book) => void commands.exportBook(book)}
          onDelete={(book) => void deleteLibraryBook(libraryHost, book)}
          onRename={(book) => void renameLibraryBook(libraryHost, book)}
        />
      )}
      {noteNode && (
        <NoteDialog
          node={noteNode}
          text={noteText}
          onText={mapWorkspace.setNoteText}
          onSave={() => void mapWorkspace.saveNote()}
          onClose={mapWorkspace.closeNoteDialog}
        />
      )}
      {signInOpen && signedIn && <SignInDialog screen={signInScreenElement} onClose={signInForm.closeSignInDialog} />}
      {signInForm.deviceSignIn && !signInOpen && (
        <DeviceCodeDialog
          connection={signInForm.deviceSignIn}
          onClose={signInForm.cancelDeviceSignIn}
          onOpenConnection={() => void signInForm.openConnection()}
        />
      )}
      {settingsOpen && (
        <AccountSettingsDialog
          profile={accountProfile}
          profileFailed={profileFailed}
          onRetry={reloadProfile}
          settings={accountSettings}
          onClose={() => setSettingsOpen(false)}
          legalLinks={<LegalLinks />}
        />
      )}
      {paletteNode && (
        <PaletteDialog
          node={paletteNode}
          anchor={paletteAnchor}
          onColor={(color) => void mapWorkspace.chooseColor(color)}
          onStyle={(style) => void mapWorkspace.chooseStyle(style)}
          onClose={mapWorkspace.closePalette}
        />
      )}
      {menuNode && (
        <NodeMenuDialog
          node={menuNode}
          nodes={nodes}
          moveTargets={listMoveTargets(nodes, menuNode.id)}
          mainRootId={mainRootOf(nodes)?.id ?? null}
          pasteSource={pasteSource}
          commands={mapWorkspace}
          onClose={mapWorkspace.closeNodeMenu}
        />
      )}
      {notice && !signInOpen && (
        <div className="toast" role="status">
          {noticeText}
        </div>
      )}
    </div>
  );
}
