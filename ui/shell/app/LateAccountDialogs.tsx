// The account's dialogs as a chunk loaded after the library's first frame;
// nothing here waits for that chunk until one of them is to show.
import { Suspense, type ReactElement } from 'react';
import { chunkComponent } from '../../reader/common/chunkComponent';
import { useStateField } from '../../core/useStateField';
import type { AccountDialogsProps } from './AccountDialogs';
// The dialogs' sheet stays in the start's sheet, where the cascade expects it.
import '../../account/account.css';

export const AccountDialogsChunk = chunkComponent(() => import('./AccountDialogs').then((chunk) => chunk.AccountDialogs));

export function AccountDialogs(props: AccountDialogsProps): ReactElement | null {
  const { session, signIn } = props;
  const signedIn = useStateField(session, (state) => Boolean(state.token && state.userId));
  const signInOpen = useStateField(session, (state) => state.signInOpen);
  const settingsOpen = useStateField(session, (state) => state.settingsOpen);
  const shown = (signInOpen && signedIn) || (signIn.deviceSignIn !== null && !signInOpen) || settingsOpen;
  return shown ? (
    <Suspense fallback={null}>
      <AccountDialogsChunk {...props} />
    </Suspense>
  ) : null;
}
