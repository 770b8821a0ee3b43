// The PDF engine's front door for drawing a page: its size at a zoom, its
// drawing and text layer, the fallback faces its text needs, the scope
// that cancels a drawing under way, and the backstop of a document's drawing.
export {
  clearShownPage,
  discardDrawnPage,
  drawPage,
  freeDrawnPage,
  pageSizeAt,
  releasePage,
  showDrawnPage,
  type DrawnPage,
  type PageLayout,
} from './pdf/drawPage';
export { PageStopped, underBackstop } from './pdf/pageBackstop';
export { isCancelledRender } from './pdf/cancelledWork';
export { canvasSize, pagePixelRatio, pageScale, type Size } from './pdf/pageScale';
export { loadFallbackFacesFor, pageTextContent, preparePageFonts, textOfContent } from './pdf/fallbackFonts';
export { useFallbackFontLists } from './pdf/fontLists';
export { createRenderScope, type RenderScope } from './renderScope';
