import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type ChangeEvent, type ReactElement } from 'react';
import { LanguageSwitcher, translate, useLanguage } from '../l10n';
import { analytics } from '../diagnostics/analytics';
import { listBooks } from '../store/storeClient';
import { errorText } from '../host/errorText';
import { isAndroidHost } from '../host/platform';
import type { Book, MapNode, Point } from '../store/types';
import { BrandMark, Icon } from './Icon';
import { HelpMenu } from './help/HelpMenu';
import { LegalLinks } from './help/LegalLinks';
import { serviceOrigin } from './help/serviceConfig';
import { LibraryScreen } from './library/LibraryScreen';
import { deleteLibraryBook, renameLibraryBook, type LibraryHost } from './library/libraryActions';
import { closeTopmostDialog, useBackGesture } from './navigation/backNavigation';
import { chooseBackStep } from './navigation/backStep';
import { loadAppPlugin } from './navigation/appPlugin';
import { WorkspaceFrame, type MobileTab } from './workspace/WorkspaceFrame';
import { defaultMapWidth } from './workspace/split';
import { selectNode } from './workspace/selectNode';
import { noticeFromError } from './app/notice';
import { screenName } from './app/screenName';
import { createPreInstallHook } from './app/preInstallHook';
import { useSessionRefresh } from './app/useSessionRefresh';
import { setPreInstallHook } from './updates/appUpdater';
import {
  AccountPopover,
  AccountSettingsDialog,
  DeviceCodeDialog,
  SignInDialog,
  SignInScreen,
  createAccountCommands,
  createCloudSyncClient,
  useSignInForm,
  type CloudSyncClient,
  type SyncStatus,
} from './seams/accounts';
import {
  NodeMenuDialog,
  NoteDialog,
  PaletteDialog,
  acceptedFileTypes,
  createBookEditQueue,
  createWorkspaceCommands,
  listMoveTargets,
  type AppCounters,
  type EditQueue,
  type EditHistory,
  type PasteSource,
  type ReaderJump,
  type WorkspaceHost,
  type WorkspaceState,
} from './seams/reading';
import './styles.css';

const noticeMs = 4200;

export function App(): ReactElement {
  useLanguage();

  const [bookList, setBookList] = useState<Book[]>([]);
  const [searchText, setSearchText] = useState('');
  const [currentBook, setCurrentBook] = useState<Book | null>(null);
  const [openRequest, setOpenRequest] = useState<{ id: string; started: number } | null>(null);
  const [nodes, setNodes] = useState<MapNode[]>([]);
  const [selectedNodeId, setSelectedNodeId] = useState<string | null>(null);
  const [readerJump, setReaderJump] = useState<ReaderJump | null>(null);
  const [mobileTab, setMobileTab] = useState<MobileTab>('reader');
  const [mapWidth, setMapWidth] = useState(defaultMapWidth);
  const [paletteNodeId, setPaletteNodeId] = useState<string | null>(null);
  const [paletteAnchor, setPaletteAnchor] = useState<Point | null>(null);
  const [menuNodeId, setMenuNodeId] = useState<string | null>(null);
  const [noteNodeId, setNoteNodeId] = useState<string | null>(null);
  const [noteText, setNoteText] = useState('');
  const [focusNodeId, setFocusNodeId] = useState<string | null>(null);
  const [pasteSource, setPasteSource] = useState<PasteSource | null>(null);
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
  const signInForm = useSignInForm();

  // Kept outside the render state: changing them re-renders only through redrawHistory.
  const history = useRef<EditHistory>({ undoStack: [], redoStack: [], historyBusy: false }).current;
  const counters = useRef<AppCounters>({ sessionGeneration: 0, openGeneration: 0, editCounter: 0, downloadGeneration: 0 }).current;
  const [, redrawHistory] = useReducer((count: number) => count + 1, 0);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const workspaceRef = useRef<HTMLElement>(null);

  const signedIn = Boolean(token && userId);
  const workspaceKey = `${userId ?? '-'}:${currentBook?.id ?? '-'}`;

  // Handlers run after the render that created them; they read the latest state from here.
  const latest = useRef({
    bookList, currentBook, openRequest, nodes, selectedNodeId, focusNodeId, pasteSource, readerJump, mobileTab,
    paletteNodeId, paletteAnchor, menuNodeId, noteNodeId, noteText, importing, ready, token, userId, workspaceKey,
    signInOpen, settingsOpen,
  });
  latest.current = {
    bookList, currentBook, openRequest, nodes, selectedNodeId, focusNodeId, pasteSource, readerJump, mobileTab,
    paletteNodeId, paletteAnchor, menuNodeId, noteNodeId, noteText, importing, ready, token, userId, workspaceKey,
    signInOpen, settingsOpen,
  };

  const showNotice = useCallback((text: string) => {
    setNotice(text);
    setNoticeKey(null);
  }, []);

  const showError = useCallback((error: unknown) => {
    const next = noticeFromError(error);
    setNotice(next.notice);
    setNoticeKey(next.noticeKey);
  }, []);

  const resetWorkspace = useCallback(() => {
    history.undoStack = [];
    history.redoStack = [];
    redrawHistory();
    setFocusNodeId(null);
    setPasteSource(null);
    setReaderJump(null);
    setMenuNodeId(null);
    setPaletteNodeId(null);
    setNoteNodeId(null);
  }, [history]);

  const closeBook = useCallback(() => {
    counters.openGeneration += 1;
    setCurrentBook(null);
    setNodes([]);
    setFocusNodeId(null);
    listBooks().then(setBookList, () => {});
  }, [counters]);

  const syncClient = useMemo(
    () => (serviceOrigin && token && userId ? createCloudSyncClient({ baseUrl: serviceOrigin, token, userId }) : null),
    [token, userId],
  );

  // The workspace operations reach the App through this one handle.
  const hostRef = useRef<WorkspaceHost | null>(null);
  const latestDerived = useRef<{ syncClient: CloudSyncClient | null; editQueue: EditQueue | null }>({ syncClient, editQueue: null });

  if (!hostRef.current) {
    const setters: { [K in keyof WorkspaceState]: (value: WorkspaceState[K]) => void } = {
      currentBook: setCurrentBook,
      openRequest: setOpenRequest,
      nodes: setNodes,
      selectedNodeId: setSelectedNodeId,
      focusNodeId: setFocusNodeId,
      pasteSource: setPasteSource,
      readerJump: setReaderJump,
      mobileTab: setMobileTab,
      paletteNodeId: setPaletteNodeId,
      paletteAnchor: setPaletteAnchor,
      menuNodeId: setMenuNodeId,
      noteNodeId: setNoteNodeId,
      noteText: setNoteText,
      importing: setImporting,
    };
    hostRef.current = {
      state: () => latest.current,
      update: (patch) => {
        for (const [key, value] of Object.entries(patch)) {
          (setters[key as keyof WorkspaceState] as (value: unknown) => void)(value);
        }
      },
      setBookList: (change) => setBookList(change),
      counters,
      history,
      redrawHistory,
      workspaceKey: () => latest.current.workspaceKey,
      editQueue: () => latestDerived.current.editQueue ?? { flush: () => Promise.resolve() },
      syncClient: () => latestDerived.current.syncClient,
      fileInput: () => fileInputRef.current,
      resetWorkspace,
      showNotice,
      showError,
      setSyncStatus,
    };
  }
  const host = hostRef.current;
  const currentBookId = currentBook?.id ?? null;
  // One queue per (open book, user) pair.
  const editQueue = useMemo(() => createBookEditQueue(host, currentBookId, userId), [host, currentBookId, userId]);
  latestDerived.current = { syncClient, editQueue };
  const commands = useMemo(() => createWorkspaceCommands(host), [host]);
  const accountCommands = createAccountCommands(
    { signInOpen: () => latest.current.signInOpen, setSignInOpen, showNotice, showError },
    signInForm,
  );

  const libraryHost: LibraryHost = {
    ready: () => latest.current.ready,
    userId: () => latest.current.userId,
    counters,
    currentBook: () => latest.current.currentBook,
    syncClient: () => latestDerived.current.syncClient,
    setBookList: (change) => setBookList(change),
    clearOpenBook: () => {
      setCurrentBook(null);
      setNodes([]);
      setFocusNodeId(null);
      setPasteSource(null);
      history.undoStack = [];
      history.redoStack = [];
      redrawHistory();
    },
    setCurrentBook,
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
    signInForm.resetSettings();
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

  // The notice line hides 4.2 s after it was set, but never while the sign-in screen shows it.
  useEffect(() => {
    if (!notice || signInOpen) return;
    const timer = setTimeout(() => setNotice(''), noticeMs);
    return () => clearTimeout(timer);
  }, [notice, token, signInOpen]);

  useEffect(() => {
    analytics.screen(screenName({ signInOpen, signedIn, mode: signInForm.mode, bookOpen: currentBook !== null }));
  }, [token, userId, signInForm.mode, signInOpen, currentBook, signedIn]);

  useEffect(
    () => setPreInstallHook(createPreInstallHook(importing || signInForm.busy, () => editQueue.flush())),
    [editQueue, importing, signInForm.busy],
  );

  const handleBack = () => {
    if (closeTopmostDialog()) return;
    const state = latest.current;
    const step = chooseBackStep({
      paletteOpen: state.paletteNodeId !== null,
      noteOpen: state.noteNodeId !== null,
      nodeMenuOpen: state.menuNodeId !== null,
      settingsOpen: state.settingsOpen,
      signInOpen: state.signInOpen,
      recovering: signInForm.recovering,
      signup: signInForm.mode === 'signup',
      bookOpen: state.currentBook !== null,
      ready: state.ready,
      androidHost: isAndroidHost(),
    });
    if (step === 'palette') setPaletteNodeId(null);
    else if (step === 'note') setNoteNodeId(null);
    else if (step === 'nodeMenu') setMenuNodeId(null);
    else if (step === 'settings') setSettingsOpen(false);
    else if (step === 'signIn') accountCommands.closeSignInDialog();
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
      bytes = await file.arrayBuffer();
    } catch (error) {
      if (counters.sessionGeneration === session) showNotice(translate('app.d36c5ca5130f', { p0: errorText(error) }));
      return;
    }
    if (counters.sessionGeneration === session) await commands.importDocument(file.name, bytes);
  };

  const noticeText = noticeKey ? translate(noticeKey) : notice;
  const signInScreenElement = (
    <SignInScreen
      ready={ready}
      brand={<img src="./icon.svg" width={32} height={32} alt="" />}
      legal={<LegalLinks />}
      notice={noticeText}
      noticeError={false}
      form={signInForm}
      onContinueLocal={() => {
        setSignInOpen(false);
        signInForm.resetSignInForm(false);
        signInForm.clearPasswords();
      }}
      onCancel={() => showNotice('')}
    />
  );

  if (!ready || (signInOpen && !signedIn)) return signInScreenElement;

  const mainRoot = nodes.find((node) => node.parentId === null && !node.independent) ?? null;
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
              name={null}
              email={null}
              avatarUrl={null}
              syncStatus={syncStatus}
              onSettings={() => setSettingsOpen(true)}
              onSignOut={() => void accountCommands.handleSignOut()}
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
          canUndo={history.undoStack.length > 0}
          canRedo={history.redoStack.length > 0}
          commands={commands}
          setMapWidth={setMapWidth}
          setMobileTab={setMobileTab}
          onSelect={(node) => {
            const change = selectNode(node, mapWidth, Date.now());
            setSelectedNodeId(change.selectedNodeId);
            if (!change.jump) return;
            setMapWidth(change.jump.mapWidth);
            setReaderJump(change.jump.readerJump);
            setMobileTab(change.jump.mobileTab);
          }}
          onMenu={(node) => {
            setSelectedNodeId(node.id);
            setMenuNodeId(node.id);
          }}
          onLeaveFocus={() => setFocusNodeId(null)}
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
          onDownload={(book) => void accountCommands.downloadCloudBook(book.id)}
          onExport={(book) => void commands.exportBook(book)}
          onDelete={(book) => void deleteLibraryBook(libraryHost, book)}
          onRename={(book) => void renameLibraryBook(libraryHost, book)}
        />
      )}
      {noteNode && (
        <NoteDialog
          node={noteNode}
          text={noteText}
          onText={setNoteText}
          onSave={() => {
            void commands.updateNode(noteNode.id, { note: noteText.trim() });
            setNoteNodeId(null);
          }}
          onClose={() => setNoteNodeId(null)}
        />
      )}
      {signInOpen && signedIn && <SignInDialog screen={signInScreenElement} onClose={accountCommands.closeSignInDialog} />}
      {Boolean(signInForm.deviceSignIn) && !signInOpen && <DeviceCodeDialog onClose={() => {}} />}
      {settingsOpen && <AccountSettingsDialog onClose={() => setSettingsOpen(false)} />}
      {paletteNode && (
        <PaletteDialog
          node={paletteNode}
          anchor={paletteAnchor}
          onColor={(color) => {
            void commands.updateNode(paletteNode.id, { color }).then((written) => {
              if (!written) return;
              commands.recordColorUse(color);
              setPaletteNodeId(null);
            });
          }}
          onStyle={(style) => void commands.updateNode(paletteNode.id, { highlightStyle: style })}
          onClose={() => setPaletteNodeId(null)}
        />
      )}
      {menuNode && (
        <NodeMenuDialog
          node={menuNode}
          nodes={nodes}
          moveTargets={listMoveTargets(nodes, menuNode.id)}
          mainRootId={mainRoot?.id ?? null}
          pasteSource={pasteSource}
          commands={commands}
          onFocus={(node) => setFocusNodeId(node.id)}
          onClose={() => setMenuNodeId(null)}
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
