import type { ReactElement } from 'react';
import { LineIcon } from '../account/accountIcons';

export type IconName = 'search' | 'library' | 'book' | 'branch' | 'more' | 'back' | 'plus' | 'arrow' | 'undo' | 'redo' | 'trash';

type Shape = { circle: [number, number, number] } | { path: string };

const drawings: Record<IconName, readonly Shape[]> = {
  search: [{ circle: [10.5, 10.5, 6.5] }, { path: 'm16 16 5 5' }],
  library: [{ path: 'M3 7V5a2 2 0 0 1 2-2h5l3 4h6a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2Z' }],
  book: [
    { path: 'M4 5.5A2.5 2.5 0 0 1 6.5 3H20v17H6.5A2.5 2.5 0 0 1 4 17.5z' },
    { path: 'M4 17.5A2.5 2.5 0 0 1 6.5 15H20' },
  ],
  branch: [{ circle: [6, 5, 2] }, { circle: [18, 8, 2] }, { circle: [18, 18, 2] }, { path: 'M6 7v11h10M8 8h8' }],
  more: [{ circle: [5, 12, 1] }, { circle: [12, 12, 1] }, { circle: [19, 12, 1] }],
  back: [{ path: 'm15 18-6-6 6-6' }],
  plus: [{ path: 'M12 5v14M5 12h14' }],
  arrow: [{ path: 'M5 12h14m-6-6 6 6-6 6' }],
  undo: [{ path: 'M9 4 5 8l4 4' }, { path: 'M5 8h7a7 7 0 1 1-7 7' }],
  redo: [{ path: 'm15 4 4 4-4 4' }, { path: 'M19 8h-7a7 7 0 1 0 7 7' }],
  trash: [{ path: 'M4 7h16M9 7V4h6v3m-9 0 1 13h10l1-13M10 10v7m4-7v7' }],
};

export function Icon({ name, size = 20 }: { name: IconName; size?: number }): ReactElement {
  return (
    <LineIcon size={size} strokeWidth={1.8}>
      {drawings[name].map((shape, index) =>
        'circle' in shape ? (
          <circle key={index} cx={shape.circle[0]} cy={shape.circle[1]} r={shape.circle[2]} />
        ) : (
          <path key={index} d={shape.path} />
        ),
      )}
    </LineIcon>
  );
}

export function BrandMark(): ReactElement {
  return (
    <svg width="31" height="31" viewBox="0 0 31 31" aria-hidden="true">
      <rect width="31" height="31" rx="9" fill="#315E4B" />
      <g fill="none" stroke="#fff" strokeWidth="1.65" strokeLinejoin="round">
        <path d="M7 20.7V9.2c3.4-1.2 6.2-.9 8.5 1v11.6c-2.3-1.9-5.1-2.2-8.5-1.1Z" />
        <path d="M24 20.7V9.2c-3.4-1.2-6.2-.9-8.5 1v11.6c2.3-1.9 5.1-2.2 8.5-1.1Z" />
      </g>
      <path d="m17.8 15.7 2 1.8 3-3" fill="none" stroke="#C5E8B8" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
