// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { Book } from '../store/types';
import { AuthApiError } from './authApiError';
import { handleDeleteAccount, type DeletionHost } from './deleteAccount';
import { fakeFetch, jsonResponse, neverAnswered } from './testing/testResponses';

const book = (id: string, filePath?: string) => ({ id, title: id, ...(filePath ? { filePath } : {}) }) as unknown as Book;

function setUp(answer: (init: RequestInit) => Response | Promise<Response> = () => new Response(null, { status: 204 })) {
  const steps: string[] = [];
  const state = { generation: 3, deleting: false, confirmation: 'DELETE ACCOUNT' };
  const fetchImpl = fakeFetch((_request, init) => {
    steps.push('service');
    return answer(init);
  });
  const host = {
    origin: 'https://service.test',
    token: () => 'bearer-1',
    userId: () => 'user-1',
    sessionGeneration: () => state.generation,
    deleting: () => state.deleting,
    setDeleting: vi.fn((deleting: boolean) => {
      state.deleting = deleting;
    }),
    deleteConfirmation: () => state.confirmation,
    showNotice: vi.fn(),
    showError: vi.fn(),
    cancelSync: vi.fn(() => void steps.push('cancel sync')),
    listBooks: vi.fn(async () => {
      steps.push('list');
      return [book('a', 'books/a.pdf'), book('b'), book('c', 'books/c.epub')];
    }),
    signOutSession: vi.fn(async () => void steps.push('sign out')),
    clearLibrary: vi.fn(async (owner: string) => void steps.push(`clear ${owner}`)),
    removeBookFile: vi.fn(async (path: string) => {
      steps.push(`remove ${path}`);
      if (path === 'books/a.pdf') throw new Error('gone already');
    }),
    accountDeleted: vi.fn(() => {
      steps.push('deleted');
      state.generation += 1;
    }),
    fetchImpl,
  } satisfies DeletionHost;
  return { host, state, steps, fetchImpl };
}

const errorKey = (host: { showError: { mock: { calls: unknown[][] } } }) => (host.showError.mock.calls[0]?.[0] as AuthApiError | undefined)?.messageKey;

describe('handleDeleteAccount', () => {
  it('deletes at the service, then stops syncing, signs out, empties the library and removes the files', async () => {
    const { host, steps, fetchImpl, state } = setUp();
    await handleDeleteAccount(host);
    expect(fetchImpl.sent).toEqual([
      {
        url: 'https://service.test/api/v1/me',
        method: 'DELETE',
        headers: { authorization: 'Bearer bearer-1', 'content-type': 'application/json' },
        body: { confirmation: 'DELETE ACCOUNT' },
      },
    ]);
    expect(steps).toEqual(['service', 'cancel sync', 'list', 'sign out', 'clear user-1', 'remove books/a.pdf', 'remove books/c.epub', 'deleted']);
    expect(host.signOutSession).toHaveBeenCalledWith('https://service.test', 'bearer-1', 'user-1');
    expect(state.deleting).toBe(false);
    expect(host.showError).not.toHaveBeenCalled();
  });

  it.each(['delete account', 'DELETE ACCOUNT ', ' DELETE ACCOUNT', 'DELETE  ACCOUNT', ''])('does nothing after typing "%s"', async (typed) => {
    const { host, state, fetchImpl } = setUp();
    state.confirmation = typed;
    await handleDeleteAccount(host);
    expect(fetchImpl.sent).toEqual([]);
    expect(host.setDeleting).not.toHaveBeenCalled();
  });

  it.each([
    ['a refusal', () => jsonResponse(500, { error: 'boom' }), 'app.3451bcbacc23'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'app.3451bcbacc23'],
  ])('%s of the service leaves the device as it was', async (_case, answer, key) => {
    const { host, steps, state } = setUp(answer);
    await handleDeleteAccount(host);
    expect(steps).toEqual(['service']);
    expect(errorKey(host)).toBe(key);
    expect(state.deleting).toBe(false);
  });

  it('a service that does not answer in 15 seconds leaves the device as it was, with the time-out notice', async () => {
    vi.useFakeTimers();
    try {
      const { host, steps } = setUp((init) => neverAnswered(init.signal));
      const run = handleDeleteAccount(host);
      await vi.advanceTimersByTimeAsync(15_000);
      await run;
      expect(steps).toEqual(['service']);
      expect(errorKey(host)).toBe('app.3a84c0441ad2');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a sign-out while the service is asked stops before the library is touched', async () => {
    let answer!: (response: Response) => void;
    const { host, steps, state } = setUp(() => new Promise((resolve) => (answer = resolve)));
    const run = handleDeleteAccount(host);
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    state.generation += 1;
    answer(new Response(null, { status: 200 }));
    await run;
    expect(steps).toEqual(['service']);
    expect(host.showError).not.toHaveBeenCalled();
    expect(host.setDeleting.mock.calls).toEqual([[true]]);
  });

  it('a failure after the service accepted shows the same notice and keeps what was removed', async () => {
    const { host, steps } = setUp();
    host.clearLibrary.mockRejectedValue(new Error('disk full'));
    await handleDeleteAccount(host);
    expect(steps).toEqual(['service', 'cancel sync', 'list', 'sign out']);
    expect(errorKey(host)).toBe('app.3451bcbacc23');
    expect(host.accountDeleted).not.toHaveBeenCalled();
  });

  it('runs one deletion at a time', async () => {
    const { host, fetchImpl } = setUp();
    const first = handleDeleteAccount(host);
    await handleDeleteAccount(host);
    await first;
    expect(fetchImpl.sent).toHaveLength(1);
  });
});
