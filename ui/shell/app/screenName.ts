import type { SignInMode } from '../../account/signInForm';

export type ScreenName = 'login' | 'signup' | 'account' | 'reader' | 'shelf';

export function screenName(state: { signInOpen: boolean; signedIn: boolean; mode: SignInMode; bookOpen: boolean }): ScreenName {
  if (state.signInOpen && !state.signedIn) return state.mode === 'signup' ? 'signup' : 'login';
  if (state.signInOpen) return 'account';
  return state.bookOpen ? 'reader' : 'shelf';
}
