import type { ReactElement } from 'react';
import { translate } from '../../l10n';
import type { Book } from '../../store/types';
import { Icon } from '../Icon';
import { BookCard } from './BookCard';
import { bookStatusText, visibleBooks } from './bookStatus';
import '../../dialogs/buttons.css';
import './libraryScreen.css';

export interface LibraryScreenProps {
  bookList: Book[];
  searchText: string;
  downloadingBookId: string | null;
  signedIn: boolean;
  onSearch: (text: string) => void;
  onPick: () => void;
  onOpen: (book: Book) => void;
  onDownload: (book: Book) => void;
  onExport: (book: Book) => void;
  onDelete: (book: Book) => void;
  onRename: (book: Book) => void;
}

export function LibraryScreen(props: LibraryScreenProps): ReactElement {
  const { bookList, searchText, downloadingBookId, signedIn, onSearch } = props;
  const shown = visibleBooks(bookList, searchText);

  let content: ReactElement;
  if (shown.length > 0) {
    content = (
      <div className="book-grid">
        {shown.map((book) => (
          <BookCard
            key={book.id}
            item={book}
            status={bookStatusText(book)}
            downloading={book.id === downloadingBookId}
            onOpen={() => props.onOpen(book)}
            onDownload={() => props.onDownload(book)}
            onExport={() => props.onExport(book)}
            onDelete={() => props.onDelete(book)}
            onRename={() => props.onRename(book)}
          />
        ))}
      </div>
    );
  } else if (bookList.length > 0) {
    content = (
      <div className="empty-library">
        <h2>{translate('app.e3f4f8e6e944')}</h2>
        <p>{translate('app.9f7a58aa2a98')}</p>
        <button type="button" className="text-button" onClick={() => onSearch('')}>
          {translate('app.ee32f25f7050')}
        </button>
      </div>
    );
  } else {
    content = (
      <div className="empty-library">
        <div className="empty-illustration">
          <Icon name="book" size={42} />
        </div>
        <h2>{translate('app.4fce3b5fd38b')}</h2>
        <p>{translate('app.4fae5f05232d')}</p>
        <button type="button" className="text-button" onClick={props.onPick}>
          {translate('app.c77e6528ad44')}
          <Icon name="arrow" size={17} />
        </button>
      </div>
    );
  }

  return (
    <main className="library-scroll">
      <div className="library">
        <div className="library-heading">
          <div>
            <p className="eyebrow">{translate('app.b723ed1334f5')}</p>
            <h1>{translate('app.db4d40650c9c')}</h1>
            <p>{translate(signedIn ? 'app.78d47aa1ede6' : 'guest.libraryHint')}</p>
          </div>
          <div className="library-tools">
            <label className="library-search">
              <Icon name="search" size={18} />
              <input
                type="search"
                aria-label={translate('app.3e1f4a6031c2')}
                placeholder={translate('app.485e8a567700')}
                value={searchText}
                onChange={(event) => onSearch(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Escape') onSearch('');
                }}
              />
            </label>
          </div>
        </div>
        {content}
      </div>
    </main>
  );
}
