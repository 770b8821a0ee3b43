import type { ReactElement } from 'react';
import { LanguageSwitcher, translate } from '../../l10n';
import { AccountPopover } from '../../account/AccountPopover';
import type { AppSession } from '../appSession';
import { useAppSession } from '../useAppSession';
import { Icon } from '../Icon';
import { HelpMenu } from '../help/HelpMenu';
import { UpdateMenuEntry } from '../updates/UpdateMenuEntry';
import './librarySidebar.css';

/** The library's side bar: the library itself, adding a book, help, language and the account menu. */
export function LibrarySidebar({ session }: { session: AppSession }): ReactElement {
  const { token, userId, importing, profile, syncStatus } = useAppSession(session);
  return (
    <aside className="app-sidebar" aria-label={translate('app.d8c47e9776cf')}>
      <nav className="sidebar-nav" aria-label={translate('app.e252bdf7bc9e')}>
        <button
          type="button"
          className="active"
          aria-current="page"
          aria-label={translate('app.da2c2d29f9ab')}
          title={translate('app.da2c2d29f9ab')}
          onClick={() => session.setSearchText('')}
        >
          <Icon name="library" size={22} />
        </button>
        <button
          type="button"
          aria-label={translate('app.c074c3fd9f28')}
          title={translate('app.c074c3fd9f28')}
          disabled={importing}
          onClick={() => void session.commands.pickAndImport()}
        >
          <Icon name="plus" size={24} />
        </button>
      </nav>
      <div className="sidebar-bottom">
        <HelpMenu />
        <LanguageSwitcher compact />
        <AccountPopover
          signedIn={Boolean(token && userId)}
          onSignIn={session.openSignIn}
          name={profile?.displayName}
          email={profile?.email}
          avatarUrl={profile?.avatarUrl}
          syncStatus={syncStatus}
          onSettings={() => session.setSettingsOpen(true)}
          onSignOut={() => void session.signOut()}
          updateEntry={(onOpen) => <UpdateMenuEntry onOpen={onOpen} />}
        />
      </div>
    </aside>
  );
}
