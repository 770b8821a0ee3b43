// Drawing a region from the keyboard: the page takes the focus; Enter or
// Space puts a region on the visible part of the page, the arrows move it
// (Shift: resize it, Alt: finer steps), Tab reaches the region's colours and
// Escape drops it. Without a region the arrows still turn pages.
import type { KeyboardEvent } from 'react';
import { translate } from '../../l10n';
import { nudgeRegion, type NudgeKey } from '../common/nudgeRegion';
import { visiblePart } from './regionGeometry';
import type { PageExcerptActions } from './pageExcerptActions';

export interface RegionKeyProps {
  tabIndex: number;
  role: 'group';
  'aria-label': string;
  onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
}

const nudgeKeys: readonly string[] = ['Enter', ' ', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'];

/** The boxes that cut what shows of the page: the reader's scrolling panes and the window. */
function clipBoxes(page: HTMLElement): DOMRect[] {
  const boxes: DOMRect[] = [];
  for (let pane = page.parentElement?.closest('.pdf-scroll'); pane; pane = pane.parentElement?.closest('.pdf-scroll')) {
    boxes.push(pane.getBoundingClientRect());
  }
  boxes.push(new DOMRect(0, 0, window.innerWidth, window.innerHeight));
  return boxes;
}

export function regionKeyProps(page: HTMLElement | null, actions: PageExcerptActions): RegionKeyProps {
  return {
    tabIndex: 0,
    role: 'group',
    'aria-label': translate('app.82961a2ca7fa'),
    onKeyDown(event) {
      if (event.target !== event.currentTarget || event.ctrlKey || event.metaKey || !page) return;
      const region = actions.region();
      if (event.key === 'Escape') {
        if (!region) return;
        event.preventDefault();
        event.stopPropagation();
        actions.dropRegion();
        return;
      }
      if (!nudgeKeys.includes(event.key)) return;
      if (!region && event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      event.stopPropagation();
      const box = actions.pageBox();
      if (!box || !actions.rendered()) return;
      const visible = visiblePart(box, clipBoxes(page));
      if (!visible) return;
      const rect = nudgeRegion(region, visible, box.width, box.height, event.key as NudgeKey, event.shiftKey, event.altKey);
      actions.showRegion(rect);
    },
  };
}
