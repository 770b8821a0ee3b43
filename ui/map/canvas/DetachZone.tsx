import type { ReactElement, Ref } from 'react';
import { translate } from '../../l10n';

/** The drop area that makes a dragged card an independent root; it never takes the pointer. */
export function DetachZone({ active, ref }: { active: boolean; ref: Ref<HTMLDivElement> }): ReactElement {
  return (
    <div ref={ref} className={active ? 'map-detach-target is-active' : 'map-detach-target'}>
      {translate('map.detach')}
    </div>
  );
}
