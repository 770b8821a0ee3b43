// Reading positions skip the edit queue; their own chain keeps the saves of a
// book in the order they were made, which the store does not promise for
// concurrent calls.
import { translate } from '../l10n';
import { commitPosition } from '../store/changeLog';
import { clockNow } from '../store/serverClock';
import type { WorkspaceContext } from './workspaceContext';

export type SaveReadingPosition = (position: string, progress: number | null | undefined) => Promise<void>;

export function createPositionSaver(ctx: WorkspaceContext): SaveReadingPosition {
  let chain: Promise<void> = Promise.resolve();

  return (position, progress) => {
    const { env, counters } = ctx;
    counters.editCounter += 1;
    const book = env.openBook();
    if (!book) return Promise.resolve();
    const progressGiven = progress !== null && progress !== undefined;
    if (position === book.position && (!progressGiven || progress === book.progress)) return Promise.resolve();
    const userId = env.userId();
    const next = { ...book, position, progress: progressGiven ? progress : book.progress, updatedAt: clockNow(userId) };
    const saved = chain.then(async () => {
      try {
        await commitPosition(next, userId);
      } catch {
        env.showNotice(translate('app.d7580d0ea2ce'));
        return;
      }
      const open = env.openBook();
      if (open?.id !== book.id) return;
      env.updateOpenBook({ ...open, position: next.position, progress: next.progress, updatedAt: next.updatedAt });
      ctx.syncBook(book.id);
    });
    chain = saved;
    return saved;
  };
}
