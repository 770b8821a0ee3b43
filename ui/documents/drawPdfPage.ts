// The PDF engine's front door for drawing a page: its size at a zoom, its
// drawing and text layer, the fallback faces its text needs, the scope
// that cancels a drawing under way, the bound of what a drawing may cost and
// the pages that passed it.
export {
  clearShownPage,
  discardDrawnPage,
  drawPage,
  freeDrawnPage,
  pageDrawBudgetMs,
  pageSizeAt,
  releasePage,
  showDrawnPage,
  type DrawnPage,
  type PageLayout,
} from './pdf/drawPage';
export { workBound, type ShareProbe, type WorkBound } from './pdf/workBound';
export { notePageTooCostly, takePagesTooCostly } from './pdf/costlyPages';
export { pageDrawHearing } from './pdf/engineHeard';
export { canvasSize, pagePixelRatio, pageScale, type Size } from './pdf/pageScale';
export { loadFallbackFacesFor, pageTextContent, preparePageFonts, textOfContent } from './pdf/fallbackFonts';
export { useFallbackFontLists } from './pdf/fontLists';
export { createRenderScope, type RenderScope } from './renderScope';
