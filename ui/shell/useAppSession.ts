import { useSyncExternalStore } from 'react';
import type { AppSession, AppSessionState } from './appSession';

/** Re-renders the component whenever the application session's state changes. */
export function useAppSession(session: AppSession): AppSessionState {
  return useSyncExternalStore(session.subscribe, session.getState, session.getState);
}
