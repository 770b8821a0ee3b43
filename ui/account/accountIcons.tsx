import type { ReactElement } from 'react';

export type LinkableProvider = 'google' | 'apple';

const googleArcs: readonly { colour: string; d: string }[] = [
  { colour: '#ea4335', d: 'M4.48 9.26A8 8 0 0 1 17.66 6.34' },
  { colour: '#fbbc05', d: 'M4.48 14.74A8 8 0 0 1 4.48 9.26' },
  { colour: '#34a853', d: 'M17.66 17.66A8 8 0 0 1 4.48 14.74' },
  { colour: '#4285f4', d: 'M20 12A8 8 0 0 1 17.66 17.66M12.5 12H20' },
];

export function ProviderIcon({ provider }: { provider: LinkableProvider }): ReactElement {
  if (provider === 'apple') {
    return (
      <svg className="provider-icon" width="24" height="24" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
        <path d="M16.4 12.7c0-2.3 1.9-3.4 2-3.5-1.1-1.6-2.8-1.8-3.4-1.8-1.4-.1-2.8.9-3.5.9s-1.8-.8-3-.8c-1.5 0-3 .9-3.8 2.3-1.6 2.8-.4 7 1.2 9.3.8 1.1 1.7 2.4 2.9 2.3 1.2 0 1.6-.7 3-.7s1.8.7 3 .7c1.3 0 2.1-1.1 2.8-2.3.9-1.3 1.3-2.6 1.3-2.6s-2.5-1-2.5-3.8ZM14.1 5.9c.6-.8 1.1-1.8 1-2.8-.9 0-2 .6-2.7 1.4-.6.7-1.1 1.7-1 2.7 1 .1 2-.5 2.7-1.3Z" />
      </svg>
    );
  }
  return (
    <svg className="provider-icon" width="24" height="24" viewBox="0 0 24 24" fill="none" strokeWidth="3.4" aria-hidden="true">
      {googleArcs.map((arc) => (
        <path key={arc.colour} d={arc.d} stroke={arc.colour} />
      ))}
    </svg>
  );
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

/** A line drawing in the current text colour, hidden from assistive technology. */
export function LineIcon({ paths, size }: { paths: readonly string[]; size: number }): ReactElement {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.7"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {paths.map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}

export const personOutline = menuDrawings.user;

export function AccountMenuIcon({ kind }: { kind: AccountMenuIconKind }): ReactElement {
  return <LineIcon paths={menuDrawings[kind]} size={21} />;
}
