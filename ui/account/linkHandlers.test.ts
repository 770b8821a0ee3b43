// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createLinkHandlers, type LinkingHost, type LinkingProviders } from './linkHandlers';
import { fakeFetch, jsonResponse } from './testing/testResponses';

const origin = 'https://service.test/';

function setUp(answer = () => jsonResponse(200, { verificationUrl: 'https://service.test/account?link=abc' })) {
  const state = { busy: false, linkUrl: 'https://service.test/account?link=old', generation: 1, token: 'bearer-1' as string | null };
  const fetchImpl = fakeFetch(answer);
  const host = {
    origin,
    token: () => state.token,
    userId: () => 'user-1',
    sessionGeneration: () => state.generation,
    linkBusy: () => state.busy,
    setLinkBusy: vi.fn((busy: boolean) => {
      state.busy = busy;
    }),
    setLinkUrl: vi.fn((url: string) => {
      state.linkUrl = url;
    }),
    showNotice: vi.fn(),
    reloadProfile: vi.fn(),
    confirm: vi.fn(async () => true),
    openServicePage: vi.fn(async () => {}),
    fetchImpl,
  } satisfies LinkingHost;
  const providers = {
    linkProvider: vi.fn<LinkingProviders['linkProvider']>(async (_origin, request) => request.confirm()),
    nativeGoogleCredential: vi.fn(async () => ({ idToken: 'google-id' })),
    nativeAppleCredential: vi.fn(async () => ({ code: 'c', idToken: 'apple-id' })),
    hasNativeGoogleSignIn: vi.fn(() => true),
    hasNativeAppleSignIn: vi.fn(() => false),
  };
  return { state, host, providers, fetchImpl, handlers: createLinkHandlers(host, providers) };
}

describe('native linking', () => {
  it('asks the question first and reloads the profile without a notice when Google is linked', async () => {
    const { host, providers, handlers, state } = setUp();
    await handlers.handleLinkProvider('google');
    const [calledOrigin, request] = providers.linkProvider.mock.calls[0]!;
    expect(calledOrigin).toBe(origin);
    expect(request).toMatchObject({ session: { token: 'bearer-1', userId: 'user-1' }, provider: 'google', credential: providers.nativeGoogleCredential });
    expect(host.confirm).toHaveBeenCalledWith(
      'Link the Google account you authorize next to this Tervalon account? Your library stays the same.',
    );
    expect(host.reloadProfile).toHaveBeenCalledTimes(1);
    expect(host.showNotice.mock.calls).toEqual([['']]);
    expect(host.setLinkBusy.mock.calls).toEqual([[true], [false]]);
    expect(state.busy).toBe(false);
  });

  it('a declined question changes nothing and shows nothing', async () => {
    const { host, providers, handlers } = setUp();
    host.confirm.mockResolvedValue(false);
    providers.linkProvider.mockImplementation(async (_origin, request) => (await request.confirm()) && true);
    await handlers.handleGoogleLink();
    expect(host.reloadProfile).not.toHaveBeenCalled();
    expect(host.showNotice.mock.calls).toEqual([['']]);
  });

  it.each([
    ['its message', new Error('This Google account is already linked to another Tervalon account.'), 'This Google account is already linked to another Tervalon account.'],
    ['the Google failure text when it has none', new Error(''), 'Google sign-in could not complete. Please try again.'],
  ])('a failure shows %s', async (_case, error, notice) => {
    const { host, providers, handlers } = setUp();
    providers.linkProvider.mockRejectedValue(error);
    await handlers.handleGoogleLink();
    expect(host.showNotice).toHaveBeenLastCalledWith(notice);
    expect(host.setLinkBusy).toHaveBeenLastCalledWith(false);
  });

  it('a sign-out during the linking leaves the App alone', async () => {
    const { host, providers, handlers, state } = setUp();
    providers.linkProvider.mockImplementation(async () => {
      state.generation += 1;
      throw new Error('late');
    });
    await handlers.handleGoogleLink();
    expect(host.showNotice.mock.calls).toEqual([['']]);
    expect(host.setLinkBusy.mock.calls).toEqual([[true]]);
  });

  it('runs one linking at a time', async () => {
    const { providers, handlers } = setUp();
    let finish!: (linked: boolean) => void;
    providers.linkProvider.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const first = handlers.handleGoogleLink();
    await handlers.handleGoogleLink();
    await handlers.handleLinkProvider('apple');
    finish(true);
    await first;
    expect(providers.linkProvider).toHaveBeenCalledTimes(1);
  });

  it('links Apple only where the platform signs in with Apple, and says so when done', async () => {
    const { host, providers, handlers } = setUp();
    await handlers.handleAppleLink();
    expect(providers.linkProvider).not.toHaveBeenCalled();

    providers.hasNativeAppleSignIn.mockReturnValue(true);
    await handlers.handleAppleLink();
    expect(providers.linkProvider.mock.calls[0]![1].credential).toBe(providers.nativeAppleCredential);
    expect(host.confirm).toHaveBeenCalledWith('Link the Apple sign-in you authorize next to this account? Your library stays the same.');
    expect(host.showNotice).toHaveBeenLastCalledWith('Apple sign-in linked.');

    providers.linkProvider.mockRejectedValue(new Error(''));
    await handlers.handleAppleLink();
    expect(host.showNotice).toHaveBeenLastCalledWith('Could not link sign-in');
  });
});

describe('browser linking', () => {
  it('starts the linking at the service, keeps the checked page and opens it', async () => {
    const { host, providers, handlers, fetchImpl, state } = setUp();
    providers.hasNativeGoogleSignIn.mockReturnValue(false);
    await handlers.handleLinkProvider('google');
    expect(providers.linkProvider).not.toHaveBeenCalled();
    expect(host.confirm).not.toHaveBeenCalled();
    expect(fetchImpl.sent).toEqual([
      {
        url: 'https://service.test/api/v1/auth/link/start',
        method: 'POST',
        headers: { authorization: 'Bearer bearer-1', 'content-type': 'application/json' },
        body: { provider: 'google' },
      },
    ]);
    expect(host.setLinkUrl.mock.calls).toEqual([[''], ['https://service.test/account?link=abc']]);
    expect(host.openServicePage).toHaveBeenCalledWith(state.linkUrl, origin);
    expect(host.showNotice).not.toHaveBeenCalled();
  });

  it.each([
    ['a page under /account/', () => jsonResponse(200, { verificationUrl: 'https://service.test/account/' }), 'Invalid account-linking URL'],
    ['another origin', () => jsonResponse(200, { verificationUrl: 'https://elsewhere.test/account' }), 'Invalid account-linking URL'],
    ['a refusal with its text', () => jsonResponse(409, { error: 'Login method belongs to another account' }), 'Login method belongs to another account'],
    ['a refusal without one', () => jsonResponse(500, {}), 'Could not start linking'],
  ])('%s fails with its notice and keeps no page', async (_case, answer, notice) => {
    const { host, providers, handlers, state } = setUp(answer);
    providers.hasNativeGoogleSignIn.mockReturnValue(false);
    await handlers.handleLinkProvider('google');
    expect(host.showNotice).toHaveBeenCalledWith(notice);
    expect(state.linkUrl).toBe('');
    expect(host.openServicePage).not.toHaveBeenCalled();
    expect(state.busy).toBe(false);
  });

  it('a page that cannot be opened stays offered and says why', async () => {
    const { host, providers, handlers, state } = setUp();
    providers.hasNativeGoogleSignIn.mockReturnValue(false);
    host.openServicePage.mockRejectedValue(new Error('No browser'));
    await handlers.handleLinkProvider('apple');
    expect(state.linkUrl).toBe('https://service.test/account?link=abc');
    expect(host.showNotice).toHaveBeenCalledWith('No browser');
  });

  it('does nothing signed out', async () => {
    const { providers, handlers, fetchImpl, state } = setUp();
    providers.hasNativeGoogleSignIn.mockReturnValue(false);
    state.token = null;
    await handlers.handleLinkProvider('google');
    expect(fetchImpl.sent).toEqual([]);
  });
});
