import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindLibrary, commitChanges, readLibraryOwner } from '../store/storeClient';
import type { Book } from '../store/types';
import { settle } from '../testing/settle';
import { activateSession } from './sessionActivation';
import {
  loadSession,
  readSession,
  sessionStorageKey,
  sessionWriteCount,
  storeBoundSession,
  writeSession,
} from './sessionStore';
import { installTestHost, type TestHost } from './testing/testHost';

const accountA = '0f8fad5b-d9cb-469f-a165-70867728950e';
const accountB = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const sessionA = { userId: accountA, token: 'bearer-a', refreshToken: 'refresh-a' };
const sessionB = { userId: accountB, token: 'bearer-b', refreshToken: 'refresh-b' };

function deferred() {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
}

function book(id: string, filePath?: string): Book {
  return {
    id,
    title: id,
    filename: `${id}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: '0'.repeat(64),
    size: 1,
    bytes: new ArrayBuffer(0),
    filePath,
    createdAt: 1,
    updatedAt: 1,
  };
}

const localCopy = () => localStorage.getItem(sessionStorageKey);

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the session in a plain browser', () => {
  it('lives in local storage alone; reading yields the three texts without the attempt id', async () => {
    await writeSession({ ...sessionA, refreshAttemptId: 'a'.repeat(32) });
    expect(JSON.parse(localCopy()!)).toEqual({ ...sessionA, refreshAttemptId: 'a'.repeat(32) });
    expect(readSession()).toEqual(sessionA);
    await expect(loadSession()).resolves.toEqual(sessionA);
    await writeSession(null);
    expect(localCopy()).toBeNull();
  });

  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{"userId":'],
    ['a missing refresh token', JSON.stringify({ userId: accountA, token: 't' })],
    ['a token that is no text', JSON.stringify({ ...sessionA, token: 5 })],
    ['a JSON null', 'null'],
  ])('counts %s as no session', (_name, text) => {
    if (text !== null) localStorage.setItem(sessionStorageKey, text);
    expect(readSession()).toBeNull();
  });

  it('counts storage that cannot be read as no session, and fails a write it cannot make', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage disabled');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(readSession()).toBeNull();
    const before = sessionWriteCount();
    await expect(writeSession(sessionA)).rejects.toThrow('quota');
    expect(sessionWriteCount()).toBe(before + 1);
  });

  it('activating binds the IndexedDB library; another account\'s library is emptied only when the reader agrees', async () => {
    await bindLibrary(accountA);
    await commitChanges({ book: { ...book('kept'), bytes: new ArrayBuffer(3) } });
    const confirm = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true);

    await expect(activateSession(sessionB, confirm)).resolves.toBe(false);
    expect(await readLibraryOwner()).toBe(accountA);
    expect(readSession()).toBeNull();

    await expect(activateSession(sessionB, confirm)).resolves.toBe(true);
    expect(await readLibraryOwner()).toBe(accountB);
    expect(readSession()).toEqual(sessionB);
  });
});

describe('the session inside the host', () => {
  let host: TestHost;
  beforeEach(() => {
    host = installTestHost();
  });
  afterEach(async () => {
    host.interceptStorage(undefined);
    // Leaves the module's chain of host writes settled for the next case.
    await writeSession(null).catch(() => undefined);
    host.bridge.uninstall();
  });

  it('mirrors every write into the meta row, with the same text, and removes it with the local copy', async () => {
    const withAttempt = { ...sessionA, refreshAttemptId: 'b'.repeat(32) };
    await writeSession(withAttempt);
    expect(host.meta.get('account-session')).toBe(JSON.stringify(withAttempt));
    expect(localCopy()).toBe(JSON.stringify(withAttempt));
    await writeSession(null);
    expect(host.meta.has('account-session')).toBe(false);
    expect(localCopy()).toBeNull();
    expect(host.storageCalls().map((call) => call.action)).toEqual(['put', 'remove']);
  });

  it('loads the host copy over the local one and copies its text, unchanged, into local storage', async () => {
    const hostText = JSON.stringify({ ...sessionA, refreshAttemptId: 'c'.repeat(40), extra: 1 });
    host.meta.set('account-session', hostText);
    localStorage.setItem(sessionStorageKey, JSON.stringify(sessionB));
    await expect(loadSession()).resolves.toEqual(sessionA);
    expect(localCopy()).toBe(hostText);
  });

  it.each([
    ['not JSON', 'account-session'],
    ['without a refresh token', JSON.stringify({ userId: accountA, token: 'bearer-a' })],
    ['missing', undefined],
  ])('uses the local copy when the host copy is %s', async (_name, text) => {
    if (text !== undefined) host.meta.set('account-session', text);
    localStorage.setItem(sessionStorageKey, JSON.stringify(sessionB));
    await expect(loadSession()).resolves.toEqual(sessionB);
    expect(localCopy()).toBe(JSON.stringify(sessionB));
  });

  it('lands host writes in call order even when the first one is slow', async () => {
    const gate = deferred();
    host.interceptStorage(async (call, run) => {
      if (call.action === 'put' && (call.args.values as { value: string }[])[0]!.value.includes('bearer-a')) await gate.promise;
      return run();
    });
    const first = writeSession(sessionA);
    const second = writeSession(sessionB);
    await settle();
    expect(host.storageCalls()).toHaveLength(1);
    gate.release();
    await Promise.all([first, second]);
    expect(host.meta.get('account-session')).toBe(JSON.stringify(sessionB));
    expect(localCopy()).toBe(JSON.stringify(sessionB));
  });

  it('a failed host write fails its write and the loads after it, until another write lands', async () => {
    host.interceptStorage(async (call, run) => {
      if (call.action === 'put') throw 'database is locked';
      return run();
    });
    await expect(writeSession(sessionA)).rejects.toBe('database is locked');
    await expect(loadSession()).rejects.toBe('database is locked');
    host.interceptStorage(undefined);
    await writeSession(sessionB);
    await expect(loadSession()).resolves.toEqual(sessionB);
  });

  it('a load yields to a write made while it read the host copy', async () => {
    host.meta.set('account-session', JSON.stringify(sessionA));
    const gate = deferred();
    host.interceptStorage(async (call, run) => {
      if (call.action === 'get') await gate.promise;
      return run();
    });
    const load = loadSession();
    await settle();
    const write = writeSession(sessionB);
    gate.release();
    await expect(load).resolves.toEqual(sessionB);
    await write;
  });

  it('a bound store fails when another session write comes in while the library is bound', async () => {
    const gate = deferred();
    host.interceptStorage(async (call, run) => {
      if (call.action === 'bind') await gate.promise;
      return run();
    });
    const store = storeBoundSession(sessionA);
    await settle();
    const signOut = writeSession(null);
    gate.release();
    await expect(store).rejects.toThrow('Account session changed before sign-in completed');
    await signOut;
    expect(host.meta.get('account-owner')).toBe(accountA);
    expect(host.meta.has('account-session')).toBe(false);
    expect(localCopy()).toBeNull();
  });

  it('replacing another account\'s library empties it, removes every listed file (failures ignored), then binds and stores', async () => {
    host.meta.set('account-owner', accountA);
    host.books = [book('one', 'books/one.bin'), book('two'), book('three', 'books/three.bin')];
    const removed: string[] = [];
    const remover = vi.fn(async (path: string) => {
      removed.push(path);
      if (path === 'books/one.bin') throw 'No such file';
    });
    const confirm = vi.fn().mockResolvedValue(true);

    await expect(activateSession(sessionB, confirm, remover)).resolves.toBe(true);
    expect(host.storageCalls().map(({ action, args }) => [action, args.expectedOwner])).toEqual([
      ['get', undefined],
      ['list', undefined],
      ['clear', accountA],
      ['bind', undefined],
      ['put', undefined],
    ]);
    expect(removed).toEqual(['books/one.bin', 'books/three.bin']);
    expect(host.meta.get('account-owner')).toBe(accountB);
    expect(host.meta.get('account-session')).toBe(JSON.stringify(sessionB));
  });

  it('declining keeps the other account\'s library and its files, and stores nothing', async () => {
    host.meta.set('account-owner', accountA);
    host.books = [book('one', 'books/one.bin')];
    await expect(activateSession(sessionB, async () => false)).resolves.toBe(false);
    expect(host.books).toHaveLength(1);
    expect(host.removedFiles()).toEqual([]);
    expect(host.meta.get('account-owner')).toBe(accountA);
    expect(host.meta.has('account-session')).toBe(false);
  });

  it.each([
    ['a library without an owner is adopted', undefined],
    ['the same account signing in again', accountA],
  ])('%s without a question', async (_name, owner) => {
    if (owner) host.meta.set('account-owner', owner);
    const confirm = vi.fn();
    await expect(activateSession(sessionA, confirm)).resolves.toBe(true);
    expect(confirm).not.toHaveBeenCalled();
    expect(host.meta.get('account-owner')).toBe(accountA);
    expect(readSession()).toEqual(sessionA);
  });
});
