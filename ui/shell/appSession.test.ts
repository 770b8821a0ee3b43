// The application session without a page: its state, its commands and what
// follows the state once it has settled.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../l10n';
import type { AccountProfile } from '../account/accountProfile';
import type { MapNode } from '../store/types';

vi.mock('../account/sessionRefresh', () => ({ refreshSession: vi.fn(async () => null) }));
vi.mock('../account/accountProfile', () => ({ fetchAccountProfile: vi.fn() }));
vi.mock('../account/sessionSignOut', () => ({ signOutSession: vi.fn(async () => {}) }));
// The loop has suites of its own; here only its starts and stops are counted.
const loops = vi.hoisted(() => ({ started: [] as (string | null)[], stopped: 0 }));
vi.mock('../sync/syncLoop', () => ({
  startSyncLoop: (host: { openBookId: string | null }) => {
    loops.started.push(host.openBookId);
    return () => {
      loops.stopped += 1;
    };
  },
}));

const { createAppSession } = await import('./appSession');
const { AuthApiError } = await import('../account/authApiError');
const { fetchAccountProfile } = await import('../account/accountProfile');
const { refreshSession } = await import('../account/sessionRefresh');
const { commitNewBook } = await import('../store/changeLog');
const { bindLibrary } = await import('../store/storeClient');
const { testBook } = await import('../map/mapFixtures');
const { lateChunks } = await import('./app/lateChunks');

const origin = 'https://service.test';
const account = { token: 'tok', userId: 'aaaaaaaa-0000-4000-8000-000000000001', refreshToken: 'r' };
const profileOf = (email: string): AccountProfile => ({
  userId: account.userId,
  emailPassword: true,
  email,
  displayName: '',
  avatarUrl: '',
  providers: [],
});

const stops: (() => void)[] = [];
function started(options: { origin?: string } = {}) {
  const session = createAppSession({ origin: options.origin ?? '' });
  stops.push(session.start());
  return session;
}

/** Lets the promise chains and the IndexedDB requests a step started run to their end. */
async function settled() {
  for (let turn = 0; turn < 10; turn += 1) await vi.advanceTimersByTimeAsync(0);
}

// As in the app, where they load right after the first frame.
beforeAll(() => Promise.all(lateChunks.map((chunk) => chunk.load())));

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  loops.started = [];
  loops.stopped = 0;
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
});

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  vi.useRealTimers();
  vi.mocked(refreshSession).mockReset().mockResolvedValue(null);
  vi.mocked(fetchAccountProfile).mockReset();
});

describe('application session', () => {
  it('without a service is ready at once, lists the library, and drops a listing that a sign-out overtook', async () => {
    await commitNewBook(testBook('b1'), []);
    const session = started();
    expect(session.getState().ready).toBe(true);
    await settled();
    expect(session.getState().bookList.map((book) => book.id)).toEqual(['b1']);
    expect(refreshSession).not.toHaveBeenCalled();

    await session.openBook('b1');
    session.closeBook();
    await session.signOut();
    await settled();
    expect(session.getState().bookList).toEqual([]);
    expect(session.counters.sessionGeneration).toBe(1);
  });

  it.each([
    ['an account error keeps its key', new AuthApiError('auth.invalidCredentials'), 'auth.invalidCredentials'],
    ['another error shows its message', new Error('disk full'), null],
    ['a thrown value that is no error gets the general sentence', 'boom', null],
  ])('shows a failure: %s', (_case, error, key) => {
    const session = createAppSession({ origin: '' });
    session.showError(error);
    const expected = error instanceof Error ? error.message : translate('app.1ec2771016df');
    expect(session.getState()).toMatchObject({ notice: expected, noticeKey: key });
  });

  it('hides the notice 4200 ms after it was set, but not while the sign-in screen shows it', async () => {
    const session = started();
    session.showNotice('Saved.');
    await settled();
    await vi.advanceTimersByTimeAsync(4199);
    expect(session.getState().notice).toBe('Saved.');
    await vi.advanceTimersByTimeAsync(1);
    expect(session.getState().notice).toBe('');

    session.showNotice('Check your address.');
    session.setSignInOpen(true);
    await settled();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(session.getState().notice).toBe('Check your address.');
    session.setSignInOpen(false);
    await settled();
    await vi.advanceTimersByTimeAsync(4200);
    expect(session.getState().notice).toBe('');
  });

  it('signed in, runs one sync loop per open book; sign-out stops it, forgets the account and the open book, and keeps the library on the device', async () => {
    vi.mocked(refreshSession).mockResolvedValue(account);
    vi.mocked(fetchAccountProfile).mockResolvedValue(profileOf('ada@example.com'));
    await bindLibrary(account.userId);
    await commitNewBook(testBook('b1'), [], account.userId);
    const session = started({ origin });
    await settled();
    expect(session.getState()).toMatchObject({ ready: true, token: 'tok', userId: account.userId });
    expect(session.getState().profile?.email).toBe('ada@example.com');
    expect(loops.started).toEqual([null]);

    await session.openBook('b1');
    await settled();
    expect(loops).toEqual({ started: [null, 'b1'], stopped: 1 });

    await session.signOut();
    await settled();
    expect(loops.stopped).toBe(2);
    expect(session.getState().currentBook).toBeNull();
    expect(session.getState()).toMatchObject({ token: null, userId: null, syncStatus: 'local', profile: null });
    expect(session.getState().bookList.map((book) => book.id)).toEqual(['b1']);
  });

  /** A profile service whose answers the test gives, in the order the loads were asked for. */
  function heldProfiles() {
    const pending: { resolve: (value: AccountProfile) => void; reject: (error: Error) => void }[] = [];
    vi.mocked(fetchAccountProfile).mockImplementation(
      () => new Promise<AccountProfile>((resolve, reject) => void pending.push({ resolve, reject })),
    );
    return pending;
  }

  it('loads the profile from nothing each time the settings open or close, and drops the answer of an older load', async () => {
    vi.mocked(refreshSession).mockResolvedValue(account);
    const pending = heldProfiles();
    const session = started({ origin });
    await settled();
    expect(fetchAccountProfile).toHaveBeenCalledWith(origin, 'tok', account.userId);
    pending[0]!.resolve(profileOf('first@example.com'));
    await settled();
    expect(session.getState().profile?.email).toBe('first@example.com');

    session.setSettingsOpen(true);
    await settled();
    expect(session.getState().profile).toBeNull();
    pending[0]!.resolve(profileOf('stale@example.com'));
    await settled();
    expect(session.getState().profile).toBeNull();
    pending[1]!.resolve(profileOf('second@example.com'));
    await settled();
    expect(session.getState().profile?.email).toBe('second@example.com');

    session.setSettingsOpen(false);
    await settled();
    expect(session.getState().profile).toBeNull();
    pending[2]!.resolve(profileOf('third@example.com'));
    await settled();
    expect(session.getState().profile?.email).toBe('third@example.com');
  });

  it('a failed profile load keeps the profile shown and is cleared by a later success, on focus or on request', async () => {
    vi.mocked(refreshSession).mockResolvedValue(account);
    const pending = heldProfiles();
    const session = started({ origin });
    await settled();
    pending[0]!.resolve(profileOf('a@example.com'));
    await settled();
    window.dispatchEvent(new Event('focus'));
    await settled();
    // The focus also refreshed the session, which changed nothing.
    pending.at(-1)!.reject(new Error('offline'));
    await settled();
    expect(session.getState()).toMatchObject({ profileFailed: true, profile: { email: 'a@example.com' } });

    session.reloadProfile();
    await settled();
    expect(session.getState()).toMatchObject({ profileFailed: false, profile: null });
    pending.at(-1)!.resolve(profileOf('b@example.com'));
    await settled();
    expect(session.getState()).toMatchObject({ profileFailed: false, profile: { email: 'b@example.com' } });
  });

  it('a download while signed out says so and marks no book as downloading', async () => {
    const session = started();
    await session.downloadBook('b1');
    expect(session.getState()).toMatchObject({ notice: translate('app.a76ddcd38317'), downloadingBookId: null });
    expect(session.counters.downloadGeneration).toBe(0);
  });

  it('account deletion signs out with an empty library and says so', async () => {
    vi.mocked(refreshSession).mockResolvedValue(account);
    vi.mocked(fetchAccountProfile).mockResolvedValue(profileOf('ada@example.com'));
    const session = started({ origin });
    await settled();
    session.setSettingsOpen(true);
    session.accountDeleted();
    await settled();
    expect(session.getState()).toMatchObject({ token: null, userId: null, settingsOpen: false, notice: translate('app.c341ebaaa213') });
    expect(session.counters.sessionGeneration).toBe(1);
  });

  type Session = ReturnType<typeof createAppSession>;
  const openBookB1 = async (s: Session) => {
    await commitNewBook(testBook('b1'), []);
    await s.openBook('b1');
  };
  const typedInSignIn = (s: Session) => {
    s.setSignInOpen(true);
    s.signIn.form.set({ email: 'ada@example.com' });
  };
  it.each<{ step: string; setUp: (s: Session) => unknown; read: (s: Session) => unknown; after: unknown }>([
    { step: 'closes the settings', setUp: (s) => s.setSettingsOpen(true), read: (s) => s.getState().settingsOpen, after: false },
    {
      step: 'closes the sign-in screen and keeps the typed address',
      setUp: typedInSignIn,
      read: (s) => [s.getState().signInOpen, s.signIn.form.getState().email],
      after: [false, 'ada@example.com'],
    },
    { step: 'leaves password recovery', setUp: (s) => s.signIn.resetSignInForm(true), read: (s) => s.signIn.form.getState().recovering, after: false },
    { step: 'leaves sign-up for sign-in', setUp: (s) => s.signIn.toggleSignInMode(), read: (s) => s.signIn.form.getState().mode, after: 'login' },
    { step: 'leaves the open book', setUp: openBookB1, read: (s) => s.getState().currentBook?.id ?? null, after: null },
  ])('back $step', async ({ setUp, read, after }) => {
    const session = started();
    await settled();
    await setUp(session);
    expect(read(session)).not.toEqual(after);
    session.goBack();
    await settled();
    expect(read(session)).toEqual(after);
  });

  it('selecting an excerpt brings the reader to it with the map beside it; another card is only selected', () => {
    const session = createAppSession({ origin: '' });
    const card = { id: 'n1', parentId: null } as MapNode;
    session.setMapWidth(100);
    session.setMobileTab('map');
    session.selectNode(card);
    expect(session.workspace.getState()).toMatchObject({ selectedNodeId: 'n1', readerJump: null });
    expect(session.getState()).toMatchObject({ mapWidth: 100, mobileTab: 'map' });

    session.selectNode({ ...card, id: 'n2', locator: { kind: 'pdf', page: 3 } } as unknown as MapNode);
    expect(session.workspace.getState()).toMatchObject({ selectedNodeId: 'n2', readerJump: { locator: { page: 3 } } });
    expect(session.getState()).toMatchObject({ mapWidth: 40, mobileTab: 'reader' });
  });
});
