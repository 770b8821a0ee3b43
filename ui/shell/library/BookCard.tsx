import { useId, useRef, useState, type ReactElement } from 'react';
import { useShownPicture } from '../../core/useShownPicture';
import { translate } from '../../l10n';
import type { Book } from '../../store/types';
import { Icon } from '../Icon';
import { usePopoverDismiss } from '../popover';
import { bookSizeText, isLocalBook } from './bookStatus';
import './bookCard.css';

export interface BookCardProps {
  item: Book;
  status: string;
  downloading: boolean;
  onOpen: () => void;
  onDownload: () => void;
  onExport: () => void;
  onDelete: () => void;
  onRename: () => void;
}

/** The size of the covers the app makes. */
const coverBox = { width: 240, height: 320 };

export function BookCard({ item, status, downloading, onOpen, onDownload, onExport, onDelete, onRename }: BookCardProps): ReactElement {
  const [menuOpen, setMenuOpen] = useState(false);
  const cardRef = useRef<HTMLElement>(null);
  const moreRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const menuId = useId();
  const local = isLocalBook(item);
  // A cover of more pixels than the page may decode shows as the plain cover of
  // the title; so does a larger one while its copy of a cover's size is made.
  const coverShown = useShownPicture(item.cover ?? '', coverBox)?.url;

  const closeMenu = () => {
    setMenuOpen(false);
    moreRef.current?.focus();
  };
  const dismiss = usePopoverDismiss(menuOpen, cardRef, menuRef, 'button:not(:disabled)', () => setMenuOpen(false), closeMenu);

  const choose = (action: () => void) => () => {
    closeMenu();
    action();
  };

  let lastLine: ReactElement;
  if (local) {
    lastLine = (
      <span>
        {translate('app.4ec2a77b1ae3')}
        <Icon name="arrow" size={16} />
      </span>
    );
  } else {
    lastLine = <span>{translate(downloading ? 'app.369ca5e19c59' : 'app.2d3f58e1c441')}</span>;
  }

  let downloadLabel = translate('app.9032ebd573e0');
  if (local) downloadLabel = translate('app.db6aafccfb33');
  else if (downloading) downloadLabel = translate('app.369ca5e19c59');

  return (
    <article
      ref={cardRef}
      className={menuOpen ? 'book-card book-card-menu-open' : 'book-card'}
      onKeyDown={dismiss.onKeyDown}
      onBlur={dismiss.onBlur}
    >
      <button type="button" className="book-open" onClick={() => (local ? onOpen() : setMenuOpen(true))}>
        {coverShown ? (
          <span className="book-cover book-cover-image">
            <img src={coverShown} alt={translate('app.851f672d1346', { p0: item.title })} />
          </span>
        ) : (
          <span className="book-cover">
            <span className="book-cover-mark">
              <Icon name="book" size={24} />
            </span>
            <span className="book-cover-title" dir="auto">
              {item.title}
            </span>
            <span className="book-cover-brand">{translate('app.56e2b5ac5124')}</span>
          </span>
        )}
        <span className="book-info">
          <strong dir="auto">{item.title}</strong>
          <small>
            {status} · {bookSizeText(item.size)}
          </small>
          {lastLine}
        </span>
      </button>
      <button
        ref={moreRef}
        type="button"
        className="book-more"
        aria-label={translate('app.4bb30521cb8a', { p0: item.title })}
        title={translate('app.1f164b23c142')}
        aria-haspopup="dialog"
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? menuId : undefined}
        onClick={() => setMenuOpen((was) => !was)}
      >
        <Icon name="more" size={20} />
      </button>
      {menuOpen && (
        <div
          ref={menuRef}
          id={menuId}
          className="book-actions-popover"
          role="dialog"
          aria-label={translate('app.efc36bfceb2d', { p0: item.title })}
        >
          <button type="button" disabled={local || downloading} onClick={choose(onDownload)}>
            {downloadLabel}
          </button>
          <button type="button" disabled={!local} onClick={choose(onExport)}>
            {translate('app.c8fc5977b5f3')}
          </button>
          <button type="button" onClick={choose(onRename)}>
            {translate('book.rename')}
          </button>
          <div className="book-menu-divider" />
          <button type="button" className="book-action-danger" onClick={choose(onDelete)}>
            <Icon name="trash" size={16} />
            {translate('app.123e89aee74c')}
          </button>
        </div>
      )}
    </article>
  );
}
