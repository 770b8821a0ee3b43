import { useRef, type ReactElement } from 'react';
import type { Book } from '../../store/types';
import { useMapWorkspace } from '../../map/useMapWorkspace';
import type { AppSession } from '../appSession';
import { useAppSession } from '../useAppSession';
import { WorkspaceFrame } from './WorkspaceFrame';

/** The open book: its reader and its map side by side, fed from the session and the map's workspace. */
export function ReadingScreen({ session, book }: { session: AppSession; book: Book }): ReactElement {
  const workspaceRef = useRef<HTMLElement>(null);
  const { mapWidth, mobileTab } = useAppSession(session);
  const map = useMapWorkspace(session.workspace);
  return (
    <WorkspaceFrame
      workspaceRef={workspaceRef}
      currentBook={book}
      openRequest={map.openRequest}
      nodes={map.nodes}
      selectedNodeId={map.selectedNodeId}
      focusNodeId={map.focusNodeId}
      readerJump={map.readerJump}
      mapWidth={mapWidth}
      mobileTab={mobileTab}
      canUndo={map.undoStack.length > 0}
      canRedo={map.redoStack.length > 0}
      commands={session.commands}
      setMapWidth={session.setMapWidth}
      setMobileTab={session.setMobileTab}
      onSelect={session.selectNode}
      onMenu={session.workspace.openNodeMenu}
      onLeaveFocus={session.workspace.leaveFocus}
      onClose={session.closeBook}
    />
  );
}
