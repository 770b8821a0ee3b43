import type { ReactElement, ReactNode } from 'react';
import type { NodeAction } from './excerptTypes';

const dark = '#333';

/** The colour action's icon: a painter's palette with four dots of paint. */
export function PaletteIcon(): ReactElement {
  return (
    <svg width={26} height={26} viewBox="0 0 24 24" aria-hidden="true">
      <path
        fill="currentColor"
        d="M12 2.5a9.5 9.5 0 0 0 0 19c1.2 0 1.9-.8 1.9-1.8 0-.5-.2-.9-.5-1.2-.3-.4-.5-.8-.5-1.2 0-1 .8-1.8 1.8-1.8H17a4.5 4.5 0 0 0 4.5-4.5c0-4.7-4.3-8.5-9.5-8.5Z"
      />
      <circle cx={6.8} cy={11.6} r={1.4} fill={dark} />
      <circle cx={9.2} cy={7.3} r={1.4} fill={dark} />
      <circle cx={14.4} cy={7.1} r={1.4} fill={dark} />
      <circle cx={17.4} cy={10.8} r={1.4} fill={dark} />
    </svg>
  );
}

function LineIcon({ children }: { children: ReactNode }): ReactElement {
  return (
    <svg
      width={25}
      height={25}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

const drawings: Partial<Record<NodeAction, ReactElement>> = {
  edit: (
    <>
      <path d="M11 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-6" />
      <path d="M18.4 2.6a2 2 0 0 1 2.9 2.9L12 14.8 8.5 15.5l.7-3.5Z" />
    </>
  ),
  tag: (
    <>
      <path d="M3 11.6V4a1 1 0 0 1 1-1h7.6l9.1 9.1a1 1 0 0 1 0 1.4l-7.2 7.2a1 1 0 0 1-1.4 0Z" fill="currentColor" />
      <circle cx={7.6} cy={7.6} r={1.6} fill={dark} stroke="none" />
    </>
  ),
  note: (
    <>
      <path d="M6 3h8.5L19 7.5V21H6Z" />
      <path d="M9 12h7M9 16h7" />
    </>
  ),
  cut: (
    <>
      <circle cx={6} cy={6} r={3} />
      <circle cx={6} cy={18} r={3} />
      <path d="M20 4 8.1 15.9M14.5 14.5 20 20M8.1 8.1 12 12" />
    </>
  ),
  copy: (
    <>
      <path d="M8 4h10a2 2 0 0 1 2 2v10" />
      <rect x={4} y={8} width={12} height={12} rx={2} fill="currentColor" />
    </>
  ),
  paste: (
    <>
      <path d="M9 3h6v3H9Z" />
      <path d="M8 4.5H6a1 1 0 0 0-1 1V20a1 1 0 0 0 1 1h6M16 4.5h2a1 1 0 0 1 1 1V11" />
      <circle cx={17} cy={17} r={4.5} fill="currentColor" />
      <path d="M17 15v4M15 17h4" stroke={dark} />
    </>
  ),
  delete: (
    <>
      <path d="M4 6h16M9 6V3.5h6V6" />
      <path d="M6 8.5h12l-1 12H7Z" fill="currentColor" />
    </>
  ),
};

/** The line icon of an action; Correct and Focus show text and have none. */
export function NodeActionIcon({ action }: { action: NodeAction }): ReactElement | null {
  if (action === 'color') return <PaletteIcon />;
  const drawing = drawings[action];
  return drawing ? <LineIcon>{drawing}</LineIcon> : null;
}

/** Small icons of the node menu's move targets. */
export function BranchIcon(): ReactElement {
  return (
    <LineIcon>
      <circle cx={6} cy={5} r={2} />
      <circle cx={18} cy={8} r={2} />
      <circle cx={18} cy={18} r={2} />
      <path d="M6 7v11h10M8 8h8" />
    </LineIcon>
  );
}

export function ArrowIcon(): ReactElement {
  return (
    <LineIcon>
      <path d="M5 12h14m-6-6 6 6-6 6" />
    </LineIcon>
  );
}
