// Tables of a paginated chapter keep their words whole while their columns
// can hold them: the narrowest a table gets is then its longest words side by
// side. A table that is wider than its page even so would be drawn over the
// pages beside its own, and only that table breaks its words anywhere.

/** The attribute that marks a table too wide for its page; the chapter's style breaks its words anywhere. */
export const wideTableAttribute = 'data-wider-than-page';

/**
 * The width of the table on one page. A table that runs over a page break is
 * one box per page, and the box around them all spans every page it touches:
 * as wide as two pages for a table half a page wide.
 */
function widestPiece(table: Element): number {
  const pieces = Array.from(table.getClientRects());
  return pieces.length > 0 ? Math.max(...pieces.map((piece) => piece.width)) : table.getBoundingClientRect().width;
}

/** Marks the tables of `document` that do not fit the width of its page, after clearing earlier marks. */
export function markWideTables(document: Document): void {
  const body = document.body;
  const view = document.defaultView;
  if (!body || !view) return;
  const column = parseFloat(view.getComputedStyle(body).columnWidth);
  if (!(column > 0)) return;
  const tables = Array.from(document.getElementsByTagName('table'));
  for (const table of tables) table.removeAttribute(wideTableAttribute);
  const wide = tables.filter((table) => widestPiece(table) > column + 1);
  for (const table of wide) table.setAttribute(wideTableAttribute, '');
}
