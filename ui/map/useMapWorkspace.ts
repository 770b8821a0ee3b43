import { useSyncExternalStore } from 'react';
import type { MapWorkspace } from './workspace';
import type { MapWorkspaceState } from './workspaceStore';

/** Re-renders the component whenever the workspace's state changes. */
export function useMapWorkspace(workspace: MapWorkspace): MapWorkspaceState {
  return useSyncExternalStore(workspace.subscribe, workspace.getState, workspace.getState);
}
