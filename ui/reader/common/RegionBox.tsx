// A region drawn over what it is a fraction of: the PDF page, or the EPUB frame.
import type { ReactElement } from 'react';
import type { FractionRect } from './readerTypes';

export function RegionBox({ rect }: { rect: FractionRect }): ReactElement {
  return (
    <div
      className="reader-region"
      style={{
        left: `${rect.x * 100}%`,
        top: `${rect.y * 100}%`,
        width: `${rect.width * 100}%`,
        height: `${rect.height * 100}%`,
      }}
    />
  );
}
