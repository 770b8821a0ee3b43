// Add book while the import's chunk loads and after: a plain browser opens its
// file chooser only in the click's own task, so once the chunk is there the
// command must reach the file input without waiting a turn.
import { describe, expect, it, vi } from 'vitest';
import type { MapWorkspace } from '../../map/workspace';
import type { ReadingSession } from './workspaceCommands';

function browserSession(click: () => void): ReadingSession {
  return {
    ready: () => true,
    userId: () => null,
    importing: () => false,
    bookList: () => [],
    setImporting: () => {},
    setBookList: () => {},
    sessionGeneration: () => 0,
    openBook: async () => {},
    showImportedBook: () => {},
    syncBook: () => {},
    workspace: {} as MapWorkspace,
    reading: { showNewBook: () => {} },
    syncClient: () => null,
    fileInput: () => ({ click }) as unknown as HTMLInputElement,
    showNotice: () => {},
    setSyncStatus: () => {},
  };
}

describe('Add book in a plain browser', () => {
  it('waits for the import chunk on a first click before it loaded, then clicks the file input within the call', async () => {
    vi.resetModules();
    const { createWorkspaceCommands, importChunk } = await import('./workspaceCommands');
    const click = vi.fn();
    const commands = createWorkspaceCommands(browserSession(click));

    const first = commands.pickAndImport();
    expect(importChunk.loaded()).toBeUndefined();
    expect(click).not.toHaveBeenCalled();
    await first;
    expect(click).toHaveBeenCalledTimes(1);

    void commands.pickAndImport();
    expect(click).toHaveBeenCalledTimes(2);
  });
});
