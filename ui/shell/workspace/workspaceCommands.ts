// The reading workspace's commands: the map's own edits from its workspace
// object, import and export from a chunk of their own (importCommands), which
// the library's first frame does not wait for. A command used before that
// chunk has arrived waits for it.
import { lateModule } from '../../core/lateModule';
import type { MapWorkspace } from '../../map/workspace';
import type { ImportCommands, ReadingSession } from './importCommands';

export type { ImportCommands, ReadingSession };

/** The map's own commands, with import and export beside them. */
export interface WorkspaceCommands extends MapWorkspace, ImportCommands {}

export const importChunk = lateModule(() => import('./importCommands'));

export function createWorkspaceCommands(session: ReadingSession): WorkspaceCommands {
  // One pipeline per session, made once its code is there.
  let made: ImportCommands | undefined;
  const madeNow = () => {
    const chunk = importChunk.loaded();
    return chunk ? (made ??= chunk.createImportCommands(session)) : undefined;
  };
  const commands = async () => madeNow() ?? (await importChunk.load(), madeNow()!);
  return {
    ...session.workspace,
    importDocument: async (fileName, source) => (await commands()).importDocument(fileName, source),
    // Called in the click's own task when it can be: a plain browser opens
    // its file chooser only while the click's activation lasts.
    pickAndImport: () => madeNow()?.pickAndImport() ?? commands().then((loaded) => loaded.pickAndImport()),
    exportBook: async (book) => (await commands()).exportBook(book),
  };
}
