// Sign-in with a provider: through the host where the platform signs in
// natively, else a browser device sign-in that is polled until approved.
import { translate } from '../l10n';
import type { AccountSession } from './accountSession';
import { pollDeviceSignIn, startDeviceSignIn } from './deviceSignIn';
import { pollUntilActivated } from './devicePoller';
import { appleSignIn, googleSignIn } from './providerSignIn';
import { activateSession } from './sessionActivation';
import type { SignInForm, StartedDeviceSignIn } from './signInForm';
import type { SignInHost } from './signInHost';
import {
  availableProviders,
  hasNativeAppleSignIn,
  hasNativeGoogleSignIn,
  signInMethod,
  type Provider,
} from './signInProviders';

export interface ProviderHandlers {
  handleProviderSignIn(provider: Provider): Promise<void>;
  handleNativeSignIn(provider: Provider): Promise<void>;
  /** Opens the running device sign-in's page again. */
  openConnection(): Promise<void>;
  /** Polls whichever device sign-in the form holds; returns the function that ends the watch. */
  watchDeviceSignIn(): () => void;
}

function withProvider(url: string, provider: Provider): string {
  const address = new URL(url);
  address.searchParams.set('provider', provider);
  return address.href;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createProviderHandlers(host: SignInHost, form: SignInForm): ProviderHandlers {
  const state = form.getState;

  // The App takes the session and the screen closes.
  const takeSession = (session: AccountSession, noticeKey: string) => {
    host.setSession(session);
    host.setSignInOpen(false);
    form.clearPasswords();
    form.set({ deviceSignIn: null });
    host.showNoticeKey(noticeKey);
  };

  async function handleNativeSignIn(provider: Provider): Promise<void> {
    if (state().busy || !host.origin) return;
    let kept = host.counters.sessionGeneration;
    host.showNotice('');
    form.set({ busy: true });
    try {
      const session = await (provider === 'google' ? googleSignIn(host.origin) : appleSignIn(host.origin));
      if (host.counters.sessionGeneration !== kept) return;
      if (!session) {
        if (provider === 'apple') host.showNoticeKey('app.c50f59c55107');
        return;
      }
      kept = host.counters.sessionGeneration += 1;
      const activated = await activateSession(session, host.confirmReplaceLibrary);
      if (!activated || host.counters.sessionGeneration !== kept) return;
      takeSession(session, 'app.08ab99b7b14f');
    } catch (error) {
      if (host.counters.sessionGeneration === kept) {
        if (error instanceof Error && error.message) host.showError(error);
        else host.showNoticeKey(provider === 'google' ? 'auth.googleFailed' : 'app.6ecc37356987');
      }
    } finally {
      form.set({ busy: false });
    }
  }

  async function handleProviderSignIn(provider: Provider): Promise<void> {
    if (state().busy || !availableProviders()[provider]) return;
    const native = { apple: hasNativeAppleSignIn(), google: hasNativeGoogleSignIn() };
    if (signInMethod(provider, native) === 'native') {
      await handleNativeSignIn(provider);
      return;
    }
    if (!host.origin) {
      host.showNoticeKey('app.1ec2771016df');
      return;
    }
    host.showNotice('');
    form.set({ deviceSignIn: null, busy: true });
    try {
      const started = await startDeviceSignIn(host.origin);
      const deviceSignIn: StartedDeviceSignIn = {
        ...started,
        verificationUrl: withProvider(started.verificationUrl, provider),
        provider,
      };
      form.set({ deviceSignIn });
      await host.openServicePage(deviceSignIn.verificationUrl);
    } catch (error) {
      host.showNotice(translate('app.860d95140759', { p0: messageOf(error) }));
    } finally {
      form.set({ busy: false });
    }
  }

  async function openConnection(): Promise<void> {
    const deviceSignIn = state().deviceSignIn;
    if (!deviceSignIn) return;
    try {
      await host.openServicePage(deviceSignIn.verificationUrl);
    } catch {
      host.showNoticeKey('help.openFailed');
    }
  }

  function pollDevice(deviceSignIn: StartedDeviceSignIn): () => void {
    return pollUntilActivated({
      expiresAt: Date.now() + deviceSignIn.expiresInSeconds * 1000,
      poll: () => pollDeviceSignIn(host.origin, deviceSignIn),
      activate: async (session, isActive) => {
        host.counters.sessionGeneration += 1;
        const activated = await activateSession(session, host.confirmReplaceLibrary);
        if (!isActive()) return;
        if (!activated) {
          form.set({ deviceSignIn: null });
          host.showNoticeKey('app.29a8a3e9ed0c');
          return;
        }
        takeSession(session, 'app.f7de7573dd68');
      },
      onExpired: () => host.showNoticeKey('app.80ad29fa02a3'),
      onError: (error) => host.showNotice(messageOf(error)),
    });
  }

  function watchDeviceSignIn(): () => void {
    let watched = state().deviceSignIn;
    let stop = watched ? pollDevice(watched) : () => {};
    const unsubscribe = form.subscribe(() => {
      const next = state().deviceSignIn;
      if (next === watched) return;
      stop();
      watched = next;
      stop = next ? pollDevice(next) : () => {};
    });
    return () => {
      unsubscribe();
      stop();
    };
  }

  return { handleProviderSignIn, handleNativeSignIn, openConnection, watchDeviceSignIn };
}
