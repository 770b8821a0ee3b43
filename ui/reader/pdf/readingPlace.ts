// The page a book opens on and how a page is reported as the reading position.

/** The saved page, at least 1; page 1 when nothing usable was saved. */
export function startPage(position: string | null | undefined): number {
  const page = Number.parseInt(position ?? '', 10);
  return Number.isFinite(page) ? Math.max(1, page) : 1;
}

export interface PositionReport {
  position: string;
  progress: number | null;
}

/** `pageCount` 0: the document is not open yet and nothing is known of the progress. */
export function positionOf(page: number, pageCount: number): PositionReport {
  return { position: String(page), progress: pageCount > 0 ? page / pageCount : null };
}
