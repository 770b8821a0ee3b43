import { Suspense, useEffect, useState, type ReactElement } from 'react';
import { translate, useLanguage } from '../l10n';
import { useStateField, useStateFields } from '../core/useStateField';
import { AccountSignInScreen } from '../account/AccountSignInScreen';
import { useSignIn } from '../account/useSignIn';
import { acceptedFileTypes } from '../import/importNames';
import { BrandMark } from './Icon';
import { AccountDialogs } from './app/LateAccountDialogs';
import { loadLateChunks } from './app/lateChunks';
import { createAppSession, type AppSession, type AppSessionState } from './appSession';
import { LegalLinks } from './help/LegalLinks';
import { LibraryScreen } from './library/LibraryScreen';
import { LibrarySidebar } from './library/LibrarySidebar';
import { useBackGesture } from './navigation/backNavigation';
import { warmEngines, warmForOpening } from './warmEngines';
import { MapDialogs } from './workspace/LateMapDialogs';
import { ReadingScreen } from './workspace/readingScreenChunk';
import './app.css';

// What the layout shows of the session: a notice, a sync status or the
// split's width draws no more than what shows it, nor does a map edit that
// tells of itself on the notice line.
const layoutFields = [
  'ready',
  'token',
  'userId',
  'bookList',
  'searchText',
  'downloadingBookId',
  'signInOpen',
  'importing',
] as const;

/** The application's layout; its state and commands belong to the application session. */
export function App(): ReactElement {
  useLanguage();
  const [session] = useState(() => createAppSession());
  useEffect(() => session.start(), [session]);
  useEffect(() => loadLateChunks(), []);
  const { ready, token, userId, bookList, searchText, downloadingBookId, signInOpen, importing } =
    useStateFields(session, layoutFields);
  // The sign-in screen shows the notice in its place; everywhere else the notice line does.
  const screenNotice = useStateField(session, (state) => (signInScreenShown(state) ? state.notice : ''));
  const screenNoticeKey = useStateField(session, (state) => (signInScreenShown(state) ? state.noticeKey : null));
  const reading = useStateField(session, (state) => state.currentBook !== null);
  // From the click on a book until it shows (or fails to), the library's list
  // can change under it (the book moves up as the one read last): that starts
  // no warm-up beside the opening. Nor does an import, whose open check and
  // cover would otherwise wait in the engine's worker behind the read-ahead
  // of the library's top book; starting one stops the warm-up under way.
  const [opening, setOpening] = useState(false);
  useEffect(
    () => (ready && !reading && !opening && !importing ? warmEngines(bookList) : undefined),
    [ready, reading, opening, importing, bookList],
  );
  const signIn = useSignIn(session.signIn);
  useBackGesture(session.goBack);

  const signedIn = Boolean(token && userId);
  const signInScreen = (
    <AccountSignInScreen
      ready={ready}
      brand={<img src="./icon.svg" width={32} height={32} alt="" />}
      legal={<LegalLinks />}
      notice={screenNoticeKey ? translate(screenNoticeKey) : screenNotice}
      signedIn={signedIn}
      signIn={signIn}
    />
  );

  if (!ready || (signInOpen && !signedIn)) return signInScreen;

  return (
    <div className={reading ? 'app app-reading' : 'app app-library'}>
      {!reading && <LibrarySidebar session={session} />}
      <input
        ref={session.attachFileInput}
        type="file"
        hidden
        accept={acceptedFileTypes}
        onChange={(event) => {
          const input = event.currentTarget;
          const file = input.files?.[0];
          input.value = '';
          if (file) void session.importPickedFile(file);
        }}
      />
      {!reading && (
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
      {reading ? (
        <Suspense fallback={<main className="workspace" aria-busy="true" />}>
          <ReadingScreen session={session} />
        </Suspense>
      ) : (
        <LibraryScreen
          bookList={bookList}
          searchText={searchText}
          downloadingBookId={downloadingBookId}
          signedIn={Boolean(token)}
          onSearch={session.setSearchText}
          onPick={() => void session.commands.pickAndImport()}
          onOpen={(book) => {
            warmForOpening(book.format);
            setOpening(true);
            void session.openBook(book.id).finally(() => setOpening(false));
          }}
          onDownload={(book) => void session.downloadBook(book.id)}
          onExport={(book) => void session.commands.exportBook(book)}
          onDelete={(book) => void session.deleteBook(book)}
          onRename={(book) => void session.renameBook(book)}
        />
      )}
      <MapDialogs workspace={session.workspace} />
      <AccountDialogs session={session} signIn={signIn} signInScreen={signInScreen} />
      <NoticeLine session={session} />
    </div>
  );
}

const signInScreenShown = (state: AppSessionState) => !state.ready || state.signInOpen;

function NoticeLine({ session }: { session: AppSession }): ReactElement | null {
  const notice = useStateField(session, (state) => (signInScreenShown(state) ? '' : state.notice));
  const noticeKey = useStateField(session, (state) => state.noticeKey);
  if (!notice) return null;
  return (
    <div className="toast" role="status">
      {noticeKey ? translate(noticeKey) : notice}
    </div>
  );
}
