// @vitest-environment node
// The sign-in handlers' stand-in while their chunk is on its way: a form
// pressed before it arrives must not submit itself, and is handled once the
// code is there.
import { describe, expect, it, vi } from 'vitest';
import { translate } from '../../l10n';
import { createSignInForm } from '../../account/signInForm';
import type { SignInHost } from '../../account/signInHost';

describe('sign-in before its handlers have arrived', () => {
  it('stops the submission at once, then handles it with the loaded handlers', async () => {
    vi.resetModules();
    const { lateSignInHandlers, signInChunk } = await import('./lateSignIn');
    const notices: string[] = [];
    const host = {
      origin: '',
      counters: { sessionGeneration: 0 },
      showNotice: (text: string) => notices.push(text),
      showNoticeKey: (key: string) => notices.push(translate(key)),
      showError: () => {},
      setSession: () => {},
      setSignInOpen: () => {},
      confirmReplaceLibrary: async () => true,
      language: () => 'en',
      openServicePage: async () => {},
    } satisfies SignInHost;
    const handlers = lateSignInHandlers(host, createSignInForm(() => {}));
    const preventDefault = vi.fn();

    const submitted = handlers.handleEmailSubmit({ preventDefault });
    expect(preventDefault).toHaveBeenCalled();
    expect(signInChunk.loaded()).toBeUndefined();
    await submitted;
    // Without a service the loaded handler says sign-in is unavailable.
    expect(notices.at(-1)).toBe(translate('app.1ec2771016df'));
  });
});
