// The page a reader opens the book at, drawn ahead as the reader will draw
// it: at the size it will have in the reader's page area, its canvas through
// the same steps, its text layer laid out in the page's own faces. The first
// drawing at a size pays for the glyphs and images at that size and for the
// first canvas and layer of that many pixels; the open then draws the same
// page in a warm engine.
import { drawPage, freeDrawnPage, showDrawnPage, type DrawnPage } from '../../documents/drawPdfPage';
import { contentBox } from './useViewSize';
import type { FirstUse } from './warmPdfBook';
import '../common/reader.css';
import './pdfViewerLayer.css';
import './pdfReader.css';

/** A hidden copy of the reader's screen whose page area has the class given, and a way to take it out. */
export type MountReaderArea = (areaClass: string) => { area: HTMLElement; remove(): void };

/**
 * Draws the page in a hidden copy of the reader's page area (`mount` gives
 * one) at that area's size, and lays it out there with its text layer. Nothing
 * of it is kept, whatever becomes of the drawing: the canvas is emptied
 * rather than kept as a spare, the copy taken out.
 */
export function drawAsReader(mount: MountReaderArea): FirstUse {
  return async (document, pageNumber, content, scope) => {
    const screen = mount('pdf-scroll');
    try {
      const layout = { view: contentBox(screen.area), zoom: 1, fitHeight: true };
      const drawn = await drawPage(document, pageNumber, layout, scope, () => Promise.resolve(content));
      if (!drawn) return;
      try {
        if (scope.isActive()) layOutPage(drawn, screen.area);
      } finally {
        freeDrawnPage(drawn);
      }
    } finally {
      screen.remove();
    }
  };
}

/** The page's elements as the reader's page has them. */
function layOutPage(drawn: DrawnPage, area: HTMLElement): void {
  const page = window.document.createElement('div');
  page.className = 'pdf-page';
  page.style.width = `${drawn.size.width}px`;
  page.style.height = `${drawn.size.height}px`;
  const holder = window.document.createElement('div');
  holder.className = 'pdf-canvas';
  const layer = window.document.createElement('div');
  layer.className = 'textLayer';
  showDrawnPage(drawn, holder, layer);
  page.append(holder, layer);
  area.append(page);
  // Reading a box lays the text out now, with the fonts its spans name.
  layer.getBoundingClientRect();
}
