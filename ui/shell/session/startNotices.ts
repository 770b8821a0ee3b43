// What a page's start tells the reader of the work its last page left under
// way. The host loads the page again when the page's process ended, and says
// so; an import under way then did not finish. In the browser a reload ends
// the page with no such mark: there an import that stopped shows only as the
// unfinished book the start sweeps away, and the reader is told the same.
import type { WorkMark } from '../../host/workMarks';

export type StartNotice =
  | { kind: 'restarted' }
  /** The import of `name` stopped with the page's process. */
  | { kind: 'stoppedImport'; name: string }
  /** The page was left (reloaded, closed) while it imported `name`. */
  | { kind: 'leftImport'; name: string };

export interface StartNoticeOptions {
  /** The host loaded this page after the last one's process ended. */
  restarted: boolean;
  /**
   * Only one page of the library runs at a time (the host): what the mark
   * holds was left by the last page. Else another page may be importing
   * now, and its mark is left alone unless this start swept an import away.
   */
  onePage: boolean;
  /** The name of the import under way, kept while it runs. */
  mark: WorkMark;
  /** The name of the import under way when the page was left on purpose. */
  left: WorkMark;
  /** Takes away the unfinished books no page is storing, resolving with their ids. */
  sweep(): Promise<string[]>;
  tell(notice: StartNotice): void;
}

export async function tellStartNotices(options: StartNoticeOptions): Promise<void> {
  const { restarted, onePage, mark, tell } = options;
  const stopped = restarted || onePage ? mark.take() : null;
  // Only the page that marked an import also marks leaving it; another page importing now has not left.
  const left = options.left.take();
  if (restarted) tell(stopped ? { kind: 'stoppedImport', name: stopped } : { kind: 'restarted' });
  const swept = await options.sweep().catch(() => []);
  if (restarted || swept.length === 0) return;
  const name = onePage ? stopped : mark.take();
  if (name) tell({ kind: name === left ? 'leftImport' : 'stoppedImport', name });
}
