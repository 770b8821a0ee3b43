import { memo, useRef, type ReactElement } from 'react';
import { useStateField } from '../../core/useStateField';
import type { AppSession } from '../appSession';
import { WorkspaceFrame } from './WorkspaceFrame';

/**
 * The open book: its reader and its map side by side, fed from the session
 * (the book and where it is read from) and the map's workspace (its cards). It
 * takes from both only what it shows, so that a notice, a dialog or a typed
 * note does not draw the map again.
 */
export const ReadingScreen = memo(function ReadingScreen({ session }: { session: AppSession }): ReactElement | null {
  const workspaceRef = useRef<HTMLElement>(null);
  const mapWidth = useStateField(session, (state) => state.mapWidth);
  const mobileTab = useStateField(session, (state) => state.mobileTab);
  const map = session.workspace;
  const book = useStateField(session, (state) => state.currentBook);
  const reading = useStateField(session, (state) => state.reading);
  const nodes = useStateField(map, (state) => state.nodes);
  const selectedNodeId = useStateField(map, (state) => state.selectedNodeId);
  const focusNodeId = useStateField(map, (state) => state.focusNodeId);
  const readerJump = useStateField(map, (state) => state.readerJump);
  // An undo or redo while one is still being written is dropped, so the buttons wait with it.
  const canUndo = useStateField(map, (state) => state.undoStack.length > 0 && !state.historyBusy);
  const canRedo = useStateField(map, (state) => state.redoStack.length > 0 && !state.historyBusy);
  // The session sets and clears the book and its source together.
  if (!book || !reading) return null;
  return (
    <WorkspaceFrame
      workspaceRef={workspaceRef}
      book={book}
      source={reading.source}
      openRequest={reading.request}
      nodes={nodes}
      selectedNodeId={selectedNodeId}
      focusNodeId={focusNodeId}
      readerJump={readerJump}
      mapWidth={mapWidth}
      mobileTab={mobileTab}
      canUndo={canUndo}
      canRedo={canRedo}
      commands={session.commands}
      setMapWidth={session.setMapWidth}
      setMobileTab={session.setMobileTab}
      onSelect={session.selectNode}
      onMenu={session.workspace.openNodeMenu}
      onLeaveFocus={session.workspace.leaveFocus}
      onClose={session.closeBook}
    />
  );
});
