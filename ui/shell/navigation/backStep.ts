// What one back action closes, in order; the first that applies wins.

export type BackStep =
  | 'palette'
  | 'note'
  | 'nodeMenu'
  | 'settings'
  | 'signIn'
  | 'recovery'
  | 'signup'
  | 'closeBook'
  | 'exitApp'
  | 'nothing';

export interface BackState {
  paletteOpen: boolean;
  noteOpen: boolean;
  nodeMenuOpen: boolean;
  settingsOpen: boolean;
  signInOpen: boolean;
  recovering: boolean;
  signup: boolean;
  bookOpen: boolean;
  ready: boolean;
  androidHost: boolean;
}

/** Called after the topmost queued or App dialog had no close button to press. */
export function chooseBackStep(state: BackState): BackStep {
  if (state.paletteOpen) return 'palette';
  if (state.noteOpen) return 'note';
  if (state.nodeMenuOpen) return 'nodeMenu';
  if (state.settingsOpen) return 'settings';
  if (state.signInOpen) return 'signIn';
  if (state.recovering) return 'recovery';
  if (state.signup) return 'signup';
  if (state.bookOpen) return 'closeBook';
  if (state.ready && state.androidHost) return 'exitApp';
  return 'nothing';
}
