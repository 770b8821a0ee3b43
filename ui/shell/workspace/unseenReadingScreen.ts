// The reading screen's outer layout, hidden, at the window's size: the box a
// reader's pages are laid out in is the one the reader will have, so what is
// drawn and laid out in it ahead is drawn at the size the open book will use,
// and the screen's own styles are matched and laid out once before a click.
import { defaultMapWidth, dividerClassOf, layoutOf } from './split';
import '../app.css';
import './workspaceFrame.css';

export interface UnseenReadingScreen {
  /** The reader's page area, as the reader's own (its padding and box included). */
  area: HTMLElement;
  /** The map panel's canvas box. */
  map: HTMLElement;
  remove(): void;
}

function element(tag: string, className: string, parent: HTMLElement): HTMLElement {
  const child = document.createElement(tag);
  child.className = className;
  parent.append(child);
  return child;
}

/**
 * The screen as a book opens in it after the start (the map beside the
 * reader at its first share, the reader's tab on a phone), with an empty map
 * panel and an empty reader whose page area has `areaClass`. Nobody sees it, points at it or
 * reads it aloud; `remove` takes all of it out of the page.
 */
export function mountUnseenReadingScreen(areaClass: string, mapWidth = defaultMapWidth): UnseenReadingScreen {
  const holder = document.createElement('div');
  holder.setAttribute('aria-hidden', 'true');
  holder.inert = true;
  holder.style.cssText = 'position: fixed; inset: 0; visibility: hidden; pointer-events: none; contain: strict; z-index: -1';
  const app = element('div', 'app app-reading', holder);
  const workspace = element('main', `workspace workspace-${layoutOf(mapWidth)}`, app);
  workspace.style.setProperty('--map-width', `${mapWidth}%`);
  element('div', 'mobile-tabs', workspace);
  const map = element('div', 'map-canvas', element('section', 'map-panel', workspace));
  element('div', dividerClassOf(mapWidth), workspace);
  const shell = element('div', 'reader-shell', element('section', 'reader-panel mobile-active', workspace));
  element('div', 'reader-toolbar', shell);
  const area = element('div', areaClass, shell);
  document.body.append(holder);
  return { area, map, remove: () => holder.remove() };
}
