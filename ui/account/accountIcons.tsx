import type { ReactElement, ReactNode } from 'react';
import { AppleMark, GoogleMark } from './ProviderMarks';
import type { Provider } from './signInProviders';

// The sign-in screen's marks, drawn at the settings rows' size.
export function ProviderIcon({ provider }: { provider: Provider }): ReactElement {
  return <span className="provider-icon">{provider === 'apple' ? <AppleMark /> : <GoogleMark />}</span>;
}

export type AccountMenuIconKind = 'user' | 'settings' | 'logout';

const menuDrawings: Record<AccountMenuIconKind, readonly string[]> = {
  user: ['M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8Z', 'M4.5 20a7.5 7.5 0 0 1 15 0'],
  settings: [
    'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6Z',
    'M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1Z',
  ],
  logout: ['M10 4H5v16h5', 'M14 8l4 4-4 4', 'M18 12H9'],
};

/**
 * A line drawing in the current text colour, hidden from assistive technology:
 * its `paths`, then any other shapes given as children.
 */
export function LineIcon({
  paths = [],
  size,
  strokeWidth = 1.7,
  children,
}: {
  paths?: readonly string[];
  size: number;
  strokeWidth?: number;
  children?: ReactNode;
}): ReactElement {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {paths.map((d) => (
        <path key={d} d={d} />
      ))}
      {children}
    </svg>
  );
}

export const personOutline = menuDrawings.user;

export function AccountMenuIcon({ kind }: { kind: AccountMenuIconKind }): ReactElement {
  return <LineIcon paths={menuDrawings[kind]} size={21} />;
}
