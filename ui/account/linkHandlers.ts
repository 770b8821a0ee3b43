// Adding a sign-in method to the signed-in account: natively where the
// platform signs in with the provider itself, else on the service's account
// page in the browser.
import { translate } from '../l10n';
import { checkLinkingUrl, startBrowserLinking } from './accountRequests';
import type { Provider } from './signInProviders';
import type { FetchLike } from './serviceApi';

/** A provider's credential for a challenge, or null when the reader cancelled. */
export type CredentialSource<Credential> = (nonce: string) => Promise<Credential | null>;

/** What the sign-in providers' module offers the linking; `Credential` is whatever its credentials are. */
export interface LinkingProviders<Credential = unknown> {
  /** True when the provider was linked and the caller is still current. */
  linkProvider(
    origin: string,
    request: {
      session: { token: string; userId: string };
      provider: Provider;
      confirm: () => Promise<boolean>;
      credential: CredentialSource<Credential>;
      isCurrent: () => boolean;
    },
  ): Promise<boolean>;
  nativeGoogleCredential: CredentialSource<Credential>;
  nativeAppleCredential: CredentialSource<Credential>;
  hasNativeGoogleSignIn(): boolean;
  hasNativeAppleSignIn(): boolean;
}

export interface LinkingHost {
  origin: string;
  token(): string | null;
  userId(): string | null;
  sessionGeneration(): number;
  linkBusy(): boolean;
  setLinkBusy(busy: boolean): void;
  setLinkUrl(url: string): void;
  showNotice(text: string): void;
  reloadProfile(): void;
  confirm(message: string): Promise<boolean>;
  openServicePage(url: string, origin: string): Promise<void>;
  fetchImpl?: FetchLike;
}

export interface LinkHandlers {
  handleLinkProvider(provider: Provider): Promise<void>;
  handleGoogleLink(): Promise<void>;
  handleAppleLink(): Promise<void>;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : '';
}

export function createLinkHandlers<Credential>(host: LinkingHost, providers: LinkingProviders<Credential>): LinkHandlers {
  const nativeLink = async (
    provider: Provider,
    question: string,
    credential: CredentialSource<Credential>,
    fallbackKey: string,
    linkedNotice: string | null,
  ) => {
    const token = host.token();
    const userId = host.userId();
    if (!token || !userId || host.linkBusy()) return;
    const generation = host.sessionGeneration();
    const current = () => host.sessionGeneration() === generation;
    host.setLinkBusy(true);
    host.showNotice('');
    try {
      const linked = await providers.linkProvider(host.origin, {
        session: { token, userId },
        provider,
        confirm: async () => current() && host.confirm(translate(question)),
        credential,
        isCurrent: current,
      });
      if (linked && current()) {
        host.reloadProfile();
        if (linkedNotice) host.showNotice(translate(linkedNotice));
      }
    } catch (error) {
      if (current()) host.showNotice(messageOf(error) || translate(fallbackKey));
    } finally {
      if (current()) host.setLinkBusy(false);
    }
  };

  const handleGoogleLink = () =>
    nativeLink('google', 'auth.googleLinkConfirm', providers.nativeGoogleCredential, 'auth.googleFailed', null);

  const handleAppleLink = async () => {
    if (!providers.hasNativeAppleSignIn()) return;
    await nativeLink('apple', 'app.94d4d36539e2', providers.nativeAppleCredential, 'app.cdc8411c0d72', 'app.8c0a6050da4a');
  };

  const handleLinkProvider = async (provider: Provider) => {
    if (provider === 'google' && providers.hasNativeGoogleSignIn()) {
      await handleGoogleLink();
      return;
    }
    const token = host.token();
    if (!token || host.linkBusy()) return;
    const generation = host.sessionGeneration();
    const current = () => host.sessionGeneration() === generation;
    host.setLinkBusy(true);
    host.setLinkUrl('');
    try {
      const address = await startBrowserLinking(host.origin, token, provider, host.fetchImpl);
      const page = checkLinkingUrl(address, host.origin);
      if (current()) {
        host.setLinkUrl(page);
        await host.openServicePage(page, host.origin);
      }
    } catch (error) {
      if (current()) host.showNotice(messageOf(error) || translate('app.cdc8411c0d72'));
    } finally {
      if (current()) host.setLinkBusy(false);
    }
  };

  return { handleLinkProvider, handleGoogleLink, handleAppleLink };
}
