import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createRoot } from 'react-dom/client';
import { IDBFactory } from 'fake-indexeddb';
import type { Book } from '../store/types';
import { installFakeBridge, uninstallFakeBridge } from '../testing/fakeBridge';
import { settle } from '../testing/settle';
import { readerChunks } from '../reader/readerChunks';
import { ReadingScreen } from './workspace/readingScreenChunk';

const service = vi.hoisted(() => ({ origin: '' }));
vi.mock('./help/serviceConfig', () => ({
  get serviceOrigin() {
    return service.origin;
  },
  communityChatUrl: '',
  privacyPolicyUrl: '',
  termsOfServiceUrl: '',
}));
vi.mock('../account/AccountPopover', () => ({
  // A stand-in for the account menu's sign-in and sign-out entries.
  AccountPopover: (props: { onSignIn: () => void; onSignOut: () => void; signedIn: boolean }) =>
    props.signedIn ? (
      <button type="button" onClick={props.onSignOut}>
        sign out
      </button>
    ) : (
      <button type="button" onClick={props.onSignIn}>
        sign in
      </button>
    ),
}));
vi.mock('../account/sessionRefresh', async (original) => {
  const actual = await original<typeof import('../account/sessionRefresh')>();
  return { ...actual, refreshSession: vi.fn(actual.refreshSession) };
});
vi.mock('../store/storeClient', async (original) => {
  const actual = await original<typeof import('../store/storeClient')>();
  return { ...actual, listBooks: vi.fn(actual.listBooks) };
});
const importDocument = vi.hoisted(() => vi.fn(async (_name: string, _source: ArrayBuffer | string) => {}));
// The session the import commands were made for, to play an import's start and end.
const importing = vi.hoisted(() => ({ session: undefined as undefined | { setImporting(importing: boolean): void } }));
vi.mock('./workspace/workspaceCommands', async (original) => {
  const actual = await original<typeof import('./workspace/workspaceCommands')>();
  return {
    ...actual,
    createWorkspaceCommands: (host: Parameters<typeof actual.createWorkspaceCommands>[0]) => {
      importing.session = host;
      return { ...actual.createWorkspaceCommands(host), importDocument };
    },
  };
});
vi.mock('./warmEngines', async (original) => {
  const actual = await original<typeof import('./warmEngines')>();
  return { ...actual, warmEngines: vi.fn(actual.warmEngines) };
});
// The sync loop has suites of its own; here it would read the library again after every run.
vi.mock('../sync/syncLoop', () => ({ startSyncLoop: () => () => {} }));
vi.mock('../store/changeLog', async (original) => {
  const actual = await original<typeof import('../store/changeLog')>();
  return {
    ...actual,
    deleteBookWithTombstone: vi.fn(actual.deleteBookWithTombstone),
    commitBookUpdate: vi.fn(actual.commitBookUpdate),
  };
});

const { App } = await import('./App');
const { refreshSession } = await import('../account/sessionRefresh');
const { commitNewBook, commitBookUpdate, deleteBookWithTombstone } = await import('../store/changeLog');
const { bindLibrary, listBooks } = await import('../store/storeClient');
const { warmEngines } = await import('./warmEngines');

function book(id: string, title: string, extra: Partial<Book> = {}): Book {
  return {
    id: `00000000-0000-4000-8000-${id.padStart(12, '0')}`,
    title,
    filename: `${title}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: id,
    size: 1_572_864,
    bytes: new Uint8Array([1, 2, 3]).buffer,
    createdAt: 1,
    updatedAt: Number(id),
    ...extra,
  };
}

/** Runs timers and the promise chains they start (IndexedDB, dialogs, effects). */
async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  await settle();
}

async function renderLibrary(books: Book[]) {
  for (const item of books) await commitNewBook(item, []);
  render(<App />);
  await advance();
}

function dialog() {
  return screen.getByRole('dialog', { name: /./ });
}

async function answerDialog(button: 'Confirm' | 'Cancel' | 'Save', text?: string) {
  const box = screen.getByRole('dialog');
  if (text !== undefined) fireEvent.change(within(box).getByRole('textbox'), { target: { value: text } });
  fireEvent.click(within(box).getByRole('button', { name: button }));
  await advance();
}

function cardTitles() {
  return screen.queryAllByRole('article').map((card) => card.querySelector('strong')?.textContent);
}

function mapTitles() {
  return [...document.querySelectorAll('.canvas-card-body')].map((title) => title.textContent);
}

function openCardMenu(title: string) {
  fireEvent.click(screen.getByRole('button', { name: `More actions for ${title}` }));
}

// The open book's screen and its readers are chunks loaded on demand: loaded once here, a book's opening shows them at once.
beforeAll(async () => {
  await Promise.all([ReadingScreen.load(), readerChunks.epub.load(), readerChunks.pdf.load()]);
});

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  service.origin = '';
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
});

afterEach(async () => {
  cleanup();
  while (screen.queryByRole('dialog')) await answerDialog('Cancel');
  vi.useRealTimers();
  vi.mocked(refreshSession).mockReset();
  vi.mocked(warmEngines).mockReset();
  document.body.innerHTML = '';
});

describe('start-up', () => {
  it('shows only the waiting screen until the refresh settles, then the library', async () => {
    service.origin = 'https://service.example';
    let settle!: (value: null) => void;
    vi.mocked(refreshSession).mockReturnValue(new Promise((resolve) => (settle = resolve)));
    render(<App />);
    await advance();
    expect(screen.getByRole('heading', { name: 'Connecting to your bookshelf…' })).toBeTruthy();
    expect(screen.queryByRole('complementary')).toBeNull();
    settle(null);
    await advance();
    expect(screen.queryByText('Connecting to your bookshelf…')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Your bookshelf is empty' })).toBeTruthy();
  });

  it('ends the wait after 8 seconds when the refresh hangs', async () => {
    service.origin = 'https://service.example';
    vi.mocked(refreshSession).mockReturnValue(new Promise(() => {}));
    await renderLibrary([book('1', 'Hanging refresh')]);
    await advance(7999);
    expect(screen.getByText('Please wait.')).toBeTruthy();
    await advance(1);
    expect(screen.queryByText('Please wait.')).toBeNull();
    expect(cardTitles()).toEqual(['Hanging refresh']);
  });

  it('without a service, paints the library in its first frame and never the waiting screen', async () => {
    const container = document.body.appendChild(document.createElement('div'));
    // The page as it stands once the task that first filled it and its
    // microtasks are done: what the browser paints next. Effects that React
    // runs in a later task come after that paint.
    const firstFrame = new Promise<{ library: boolean; text: string }>((resolve) => {
      const observer = new MutationObserver(async () => {
        observer.disconnect();
        for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
        resolve({ library: container.querySelector('.app-library') !== null, text: container.textContent ?? '' });
      });
      observer.observe(container, { childList: true, subtree: true });
    });
    const root = createRoot(container);
    // Rendered as the page renders it: outside act, which would run every effect at once.
    const actEnvironment = Reflect.get(globalThis, 'IS_REACT_ACT_ENVIRONMENT');
    Reflect.set(globalThis, 'IS_REACT_ACT_ENVIRONMENT', false);
    try {
      root.render(<App />);
      const shown = await firstFrame;
      expect(shown.text).not.toContain('Connecting to your bookshelf…');
      expect(shown.library).toBe(true);
    } finally {
      Reflect.set(globalThis, 'IS_REACT_ACT_ENVIRONMENT', actEnvironment);
      await act(async () => root.unmount());
    }
  });

  it('is ready at once without a service and never asks for a session', async () => {
    await renderLibrary([book('1', 'Local only')]);
    expect(refreshSession).not.toHaveBeenCalled();
    expect(cardTitles()).toEqual(['Local only']);
    expect(screen.getByRole('complementary', { name: 'Main menu' })).toBeTruthy();
    expect(screen.getByText('Connect your reading and ideas')).toBeTruthy();
  });
});

interface Late {
  resolve(books: Book[]): void;
  reject(error: Error): void;
}

describe('library load', () => {
  it.each([
    ['a late list', (late: Late) => late.resolve([book('9', 'Previous account')])],
    ['a late failure', (late: Late) => late.reject(new Error('gone'))],
  ])('drops %s of the account that was left', async (_case, settleLate) => {
    service.origin = 'https://service.example';
    vi.mocked(refreshSession)
      .mockResolvedValueOnce({ userId: 'a', token: 'ta', refreshToken: 'ra' })
      .mockResolvedValueOnce({ userId: 'b', token: 'tb', refreshToken: 'rb' });
    const late = {} as Late;
    vi.mocked(listBooks).mockReturnValueOnce(new Promise((resolve, reject) => Object.assign(late, { resolve, reject })));
    await renderLibrary([book('1', 'Current')]);
    expect(listBooks).toHaveBeenCalledTimes(1);

    // A focus refresh brings another account: its list is read, the earlier one must not land.
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await advance();
    expect(cardTitles()).toEqual(['Current']);
    settleLate(late);
    await advance();
    expect(cardTitles()).toEqual(['Current']);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('picked files', () => {
  function pick(files: unknown[]) {
    const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    Object.defineProperty(input, 'files', { value: files, configurable: true });
    fireEvent.change(input);
    return input;
  }

  it('imports the first picked file each time, the same file twice too', async () => {
    await renderLibrary([]);
    const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(input.accept).toBe('.pdf,.epub,.tervalon,.marginpkg');
    const file = new File([new Uint8Array([7, 8])], 'Ferns.pdf');
    for (let i = 0; i < 2; i += 1) {
      expect(pick([file, new File(['x'], 'second.pdf')]).value).toBe('');
      await advance();
    }
    expect(importDocument).toHaveBeenCalledTimes(2);
    const [name, bytes] = importDocument.mock.calls[1]!;
    expect(name).toBe('Ferns.pdf');
    expect([...new Uint8Array(bytes as ArrayBuffer)]).toEqual([7, 8]);
  });

  it('says so when the file cannot be read, and imports nothing', async () => {
    await renderLibrary([]);
    pick([{ name: 'broken.pdf', arrayBuffer: () => Promise.reject(new Error('permission denied')) }]);
    await advance();
    expect(importDocument).not.toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toBe('Could not read file: permission denied');
  });
});

describe('reading a book', () => {
  it('leaves out the sidebar and header but keeps the file input, and reads the list again on the way back', async () => {
    await renderLibrary([book('1', 'Reading now')]);
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    expect(document.querySelector('.app')!.className).toBe('app app-reading');
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(document.querySelector('.app-header')).toBeNull();
    expect(document.querySelector('input[type="file"]')).not.toBeNull();

    await commitNewBook(book('2', 'Added meanwhile'), []);
    fireEvent.click(screen.getAllByRole('button', { name: 'Return home' })[0]!);
    await advance();
    expect(document.querySelector('.app')!.className).toBe('app app-library');
    expect(cardTitles()).toEqual(['Added meanwhile', 'Reading now']);
  });

  it('starts no warm-up beside a book being opened when the list read on the way back lands meanwhile', async () => {
    await renderLibrary([book('1', 'Reading now'), book('2', 'An EPUB', { format: 'epub', filename: 'An EPUB.epub' })]);
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    fireEvent.click(screen.getAllByRole('button', { name: 'Return home' })[0]!);
    vi.mocked(warmEngines).mockClear();
    // Clicked at once: the list is still being read.
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    expect(document.querySelector('.app')!.className).toBe('app app-reading');
    expect(warmEngines).not.toHaveBeenCalled();
  });

  it('stops the warm-up while a book is imported, and starts it again once the import has ended', async () => {
    const stopped = vi.fn();
    vi.mocked(warmEngines).mockReturnValue(stopped);
    await renderLibrary([book('1', 'Reading now')]);
    const started = vi.mocked(warmEngines).mock.calls.length;
    expect(stopped).toHaveBeenCalledTimes(started - 1);
    act(() => importing.session!.setImporting(true));
    await advance();
    expect(stopped).toHaveBeenCalledTimes(started);
    expect(warmEngines).toHaveBeenCalledTimes(started);
    act(() => importing.session!.setImporting(false));
    await advance();
    expect(warmEngines).toHaveBeenCalledTimes(started + 1);
  });

  it('shows the map of a book opened from its card, adds a topic from the toolbar, and Undo and Redo follow the history', async () => {
    await renderLibrary([book('1', 'Reading now')]);
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    expect(mapTitles()).toEqual(['Reading now']);
    const undo = screen.getByRole('button', { name: 'Undo' }) as HTMLButtonElement;
    const redo = screen.getByRole('button', { name: 'Redo' }) as HTMLButtonElement;
    expect([undo.disabled, redo.disabled]).toEqual([true, true]);

    fireEvent.click(screen.getByRole('button', { name: 'Add topic' }));
    await advance();
    expect(mapTitles()).toEqual(['Reading now', 'New topic']);
    expect(screen.getByRole('status').textContent).toBe('Topic created.');
    expect([undo.disabled, redo.disabled]).toEqual([false, true]);
    fireEvent.click(undo);
    await advance();
    expect(mapTitles()).toEqual(['Reading now']);
    expect([undo.disabled, redo.disabled]).toEqual([true, false]);
    fireEvent.click(redo);
    // A click while the history is being written would be dropped: the buttons say so.
    expect([undo.disabled, redo.disabled]).toEqual([true, true]);
    await advance();
    expect(mapTitles()).toEqual(['Reading now', 'New topic']);
    expect([undo.disabled, redo.disabled]).toEqual([false, true]);
  });
});

describe('the layout around the open book', () => {
  it('draws nothing of itself again on map edits or a moved divider, only the notice line that comes and goes', async () => {
    await renderLibrary([book('1', 'Reading now')]);
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    // React sets the file input's name and type each time the layout draws it
    // again: the input tells whether the step drew the layout.
    const changes: string[] = [];
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        if (record.type === 'attributes') changes.push(`input ${record.attributeName}`);
        for (const node of record.addedNodes) changes.push(`+${(node as Element).className}`);
        for (const node of record.removedNodes) changes.push(`-${(node as Element).className}`);
      }
    });
    observer.observe(document.querySelector('.app')!, { childList: true });
    observer.observe(document.querySelector('input[type="file"]')!, { attributes: true });
    const step = async (act: () => void, ms = 0) => {
      act();
      await advance(ms);
      return changes.splice(0);
    };
    const click = (name: string) => () => fireEvent.click(screen.getByRole('button', { name }));

    expect(await step(click('Add topic'))).toEqual(['+toast']);
    // The same notice again while it shows changes nothing.
    expect(await step(click('Add topic'))).toEqual([]);
    expect(await step(click('Undo'))).toEqual([]);
    expect(await step(() => fireEvent.keyDown(screen.getByRole('separator'), { key: 'End' }))).toEqual([]);
    expect(document.querySelector('.workspace-map')).not.toBeNull();
    expect(await step(() => {}, 4200)).toEqual(['-toast']);
    observer.disconnect();
  });
});

describe('back on an Android phone', () => {
  const desktopSize = { innerWidth: window.innerWidth, innerHeight: window.innerHeight };
  afterEach(() => {
    Object.assign(window, desktopSize);
    vi.restoreAllMocks();
    uninstallFakeBridge();
  });

  it('ends the application from the library, and says so when the host refuses', async () => {
    await renderLibrary([]);
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36');
    Object.assign(window, { innerWidth: 390, innerHeight: 844 });
    const bridge = installFakeBridge({ 'plugin:app|exit': () => Promise.reject('The application could not exit') });

    fireEvent.touchStart(document.body, { touches: [{ clientX: 5, clientY: 300 }] });
    fireEvent.touchEnd(document.body, { touches: [], changedTouches: [{ clientX: 120, clientY: 310 }] });
    await advance();
    expect(bridge.calls).toEqual([{ cmd: 'plugin:app|exit', payload: { code: 0 } }]);
    expect(screen.getByRole('status').textContent).toBe('The application could not exit');
  });

  it('closes the palette, the note dialog or the node menu before it leaves the book', async () => {
    await renderLibrary([book('1', 'Reading now')]);
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36');
    Object.assign(window, { innerWidth: 390, innerHeight: 844 });
    // Swipes closer together than half a second count once.
    let now = Date.now();
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const back = async () => {
      now += 600;
      fireEvent.touchStart(document.body, { touches: [{ clientX: 5, clientY: 300 }] });
      fireEvent.touchEnd(document.body, { touches: [], changedTouches: [{ clientX: 120, clientY: 310 }] });
      await advance();
    };
    const open = () => ({
      palette: screen.queryByRole('dialog', { name: 'Color palette' }) !== null,
      note: screen.queryByRole('dialog', { name: 'Edit node note' }) !== null,
      menu: screen.queryByRole('dialog', { name: 'Organize node' }) !== null,
    });

    // A card's action buttons show over it once it is clicked. jsdom lays out
    // nothing: the canvas has no size, so the toolbar is there but hidden.
    const cardAction = (label: string) => document.querySelector(`.map-node-toolbar [aria-label="${label}"]`)!;
    fireEvent.click(document.querySelector('.react-flow__node')!);
    fireEvent.click(cardAction('Color palette'));
    expect(open()).toEqual({ palette: true, note: false, menu: false });
    await back();
    expect(open()).toEqual({ palette: false, note: false, menu: false });
    fireEvent.click(cardAction('Edit note'));
    expect(open()).toEqual({ palette: false, note: true, menu: false });
    await back();
    expect(open()).toEqual({ palette: false, note: false, menu: false });
    // The card stays hidden too until the graph library has measured it.
    fireEvent.click(document.querySelector('.canvas-card-menu[aria-label="Edit Reading now"]')!);
    expect(open()).toEqual({ palette: false, note: false, menu: true });
    await back();
    expect(open()).toEqual({ palette: false, note: false, menu: false });
    expect(document.querySelector('.app')!.className).toBe('app app-reading');
    await back();
    expect(document.querySelector('.app')!.className).toBe('app app-library');
  });
});

describe('sign-in screen', () => {
  it('replaces the whole page while signed out, and closing it brings the library back unchanged', async () => {
    await renderLibrary([book('1', 'Kept'), book('2', 'Also kept')]);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'also' } });
    fireEvent.click(screen.getByRole('button', { name: 'sign in' }));
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(screen.queryByRole('article')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Continue as guest' }));
    expect(cardTitles()).toEqual(['Also kept']);
    expect((screen.getByRole('searchbox') as HTMLInputElement).value).toBe('also');
  });
});

describe('signing in and out', () => {
  const account = { userId: '0f8fad5b-d9cb-469f-a165-70867728950e', token: 'tok', refreshToken: 'ref' };
  const phone = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36';
  const swipeBack = async () => {
    fireEvent.touchStart(document.body, { touches: [{ clientX: 5, clientY: 300 }] });
    fireEvent.touchEnd(document.body, { touches: [], changedTouches: [{ clientX: 120, clientY: 310 }] });
    await advance();
  };

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
  });

  it('back from password recovery leaves it and clears its notice', async () => {
    await renderLibrary([]);
    fireEvent.click(screen.getByRole('button', { name: 'sign in' }));
    fireEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
    fireEvent.click(screen.getByRole('button', { name: 'Verify code' }));
    fireEvent.submit(document.querySelector('form')!);
    await advance();
    expect(screen.getByRole('status').textContent).toBe(
      'The account service is temporarily unavailable. Please try again later.',
    );
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(phone);
    Object.assign(window, { innerWidth: 390, innerHeight: 844 });
    // Swipes closer together than half a second count once.
    let now = Date.now();
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    await swipeBack();
    expect(document.querySelector('.toast')?.textContent).toBe(
      'The account service is temporarily unavailable. Please try again later.',
    );
    now += 600;
    await swipeBack();
    expect(document.querySelector('.toast')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'sign in' }));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Welcome back.');
  });

  it('sign-out forgets the account, keeps the library on the device, and drops a listing it overtook', async () => {
    service.origin = 'https://service.test';
    vi.mocked(refreshSession).mockResolvedValue(account);
    const sent: string[] = [];
    vi.stubGlobal('fetch', async (url: string) => {
      sent.push(new URL(url).pathname);
      return new Response('{}', { status: 200, headers: { 'content-type': 'application/json' } });
    });
    await bindLibrary(account.userId);
    await renderLibrary([book('1', 'Kept on the device')]);
    expect(cardTitles()).toEqual(['Kept on the device']);
    fireEvent.click(document.querySelector('.book-open')!);
    await advance();
    expect(document.querySelector('.app')!.className).toBe('app app-reading');
    const late = {} as Late;
    vi.mocked(listBooks).mockReturnValueOnce(new Promise((resolve, reject) => Object.assign(late, { resolve, reject })));
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(phone);
    Object.assign(window, { innerWidth: 390, innerHeight: 844 });
    await swipeBack();
    expect(document.querySelector('.app')!.className).toBe('app app-library');

    fireEvent.click(screen.getByRole('button', { name: 'sign out' }));
    await advance();
    expect(screen.getByRole('button', { name: 'sign in' })).toBeTruthy();
    expect(cardTitles()).toEqual(['Kept on the device']);
    late.resolve([book('9', 'Listed before the sign-out')]);
    await advance();
    expect(cardTitles()).toEqual(['Kept on the device']);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it("the device-code dialog's link goes through the service-page check", async () => {
    service.origin = 'https://service.test';
    vi.mocked(refreshSession).mockResolvedValue(null);
    let verificationUrl = 'https://elsewhere.test/connect?code=BCDF-2345';
    vi.stubGlobal('fetch', async (url: string) => {
      const pending = new URL(url).pathname === '/api/v1/auth/device/poll';
      const body = { userCode: 'BCDF-2345', pollToken: 'p', verificationUrl, expiresInSeconds: 600 };
      return new Response(pending ? null : JSON.stringify(body), { status: pending ? 202 : 200 });
    });
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    await renderLibrary([]);
    fireEvent.click(screen.getByRole('button', { name: 'sign in' }));
    fireEvent.click(screen.getByRole('button', { name: 'Apple' }));
    await advance();
    expect(screen.getByRole('status').textContent).toBe('Could not connect your account: Invalid account-linking URL');
    expect(opened).not.toHaveBeenCalled();

    // The screen closes with the back action; the device sign-in runs on in its dialog.
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(phone);
    Object.assign(window, { innerWidth: 390, innerHeight: 844 });
    await swipeBack();
    const box = screen.getByRole('dialog', { name: 'Connect account' });
    expect(within(box).getByText('BCDF-2345')).toBeTruthy();
    fireEvent.click(within(box).getByRole('link'));
    await advance();
    expect(opened).not.toHaveBeenCalled();
    expect(document.querySelector('.toast')?.textContent).toBe('Could not open the link. Please try again.');

    fireEvent.click(within(box).getByRole('button', { name: 'Close' }));
    verificationUrl = 'https://service.test/connect?code=BCDF-2345';
    fireEvent.click(screen.getByRole('button', { name: 'sign in' }));
    fireEvent.click(screen.getByRole('button', { name: 'Apple' }));
    await advance();
    expect(opened).toHaveBeenCalledWith('https://service.test/connect?code=BCDF-2345&provider=apple', '_blank', 'noopener,noreferrer');
  });
});

describe('library screen', () => {
  it('filters titles by a trimmed, case-blind search and brings every book back', async () => {
    await renderLibrary([book('1', 'Notes on pdf layout'), book('2', 'Gardens'), book('3', 'Rivers')]);
    const search = screen.getByRole('searchbox', { name: 'Search book titles' });
    fireEvent.change(search, { target: { value: '   ' } });
    expect(cardTitles()).toHaveLength(3);
    fireEvent.change(search, { target: { value: ' PDF ' } });
    expect(cardTitles()).toEqual(['Notes on pdf layout']);

    fireEvent.change(search, { target: { value: 'nothing like it' } });
    expect(screen.getByRole('heading', { name: 'No matching books' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(cardTitles()).toHaveLength(3);

    fireEvent.change(search, { target: { value: 'gard' } });
    fireEvent.click(screen.getByRole('button', { name: 'Bookshelf' }));
    expect(cardTitles()).toHaveLength(3);
    fireEvent.change(search, { target: { value: 'gard' } });
    fireEvent.keyDown(search, { key: 'Escape' });
    expect((search as HTMLInputElement).value).toBe('');
  });

  it('lists the newest book first and reports a library that cannot be read', async () => {
    await renderLibrary([book('1', 'Older'), book('2', 'Newer')]);
    expect(cardTitles()).toEqual(['Newer', 'Older']);
    cleanup();
    // A store that cannot be opened: the library stays empty and the notice says why.
    globalThis.indexedDB = { open: () => { throw new Error('blocked'); } } as unknown as IDBFactory;
    render(<App />);
    await advance();
    expect(screen.getByRole('status').textContent).toBe(
      'Cannot read the local library. Check storage permissions on this device.',
    );
  });
});

describe('notice line', () => {
  it('hides 4200 ms after it was set', async () => {
    await renderLibrary([book('1', 'Short lived')]);
    openCardMenu('Short lived');
    fireEvent.click(screen.getByRole('button', { name: 'Delete book' }));
    await advance();
    await answerDialog('Confirm');
    expect(screen.getByRole('status').textContent).toBe('Book deleted.');
    await advance(4199);
    expect(screen.queryByRole('status')).not.toBeNull();
    await advance(1);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('stays while the sign-in screen shows it, and hides 4200 ms after the screen closed', async () => {
    await renderLibrary([book('1', 'Deleted meanwhile')]);
    openCardMenu('Deleted meanwhile');
    fireEvent.click(screen.getByRole('button', { name: 'Delete book' }));
    await advance();
    // The confirmation lives in its own root, so it stays over the sign-in screen.
    fireEvent.click(screen.getByRole('button', { name: 'sign in' }));
    await answerDialog('Confirm');
    expect(document.querySelector('.toast')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Book deleted.');
    await advance(10_000);
    expect(screen.getByRole('status').textContent).toBe('Book deleted.');

    // The back action closes the screen and leaves the notice to its timer.
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36');
    Object.assign(window, { innerWidth: 390, innerHeight: 844 });
    fireEvent.touchStart(document.body, { touches: [{ clientX: 5, clientY: 300 }] });
    fireEvent.touchEnd(document.body, { touches: [], changedTouches: [{ clientX: 120, clientY: 310 }] });
    await advance(4199);
    vi.restoreAllMocks();
    Object.assign(window, { innerWidth: 1024, innerHeight: 768 });
    expect(document.querySelector('.toast')?.textContent).toBe('Book deleted.');
    await advance(1);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('deleting a book', () => {
  it('asks first; cancelling keeps the book and says nothing', async () => {
    await renderLibrary([book('1', 'Keep me')]);
    openCardMenu('Keep me');
    fireEvent.click(screen.getByRole('button', { name: 'Delete book' }));
    await advance();
    expect(within(dialog()).getByText(/Delete “Keep me” and its source/)).toBeTruthy();
    await answerDialog('Cancel');
    expect(cardTitles()).toEqual(['Keep me']);
    expect(screen.queryByRole('status')).toBeNull();
    expect(deleteBookWithTombstone).not.toHaveBeenCalled();
  });

  it('removes the book from the list and the store', async () => {
    await renderLibrary([book('1', 'Gone'), book('2', 'Stays')]);
    openCardMenu('Gone');
    fireEvent.click(screen.getByRole('button', { name: 'Delete book' }));
    await advance();
    await answerDialog('Confirm');
    expect(cardTitles()).toEqual(['Stays']);
    expect((await listBooks()).map((item) => item.title)).toEqual(['Stays']);
  });

  it('keeps the list and says "Could not delete." when the store refuses', async () => {
    await renderLibrary([book('1', 'Stubborn')]);
    vi.mocked(deleteBookWithTombstone).mockRejectedValueOnce(new Error('disk full'));
    openCardMenu('Stubborn');
    fireEvent.click(screen.getByRole('button', { name: 'Delete book' }));
    await advance();
    await answerDialog('Confirm');
    expect(cardTitles()).toEqual(['Stubborn']);
    expect(screen.getByRole('status').textContent).toBe('Could not delete.');
  });

  it('says so when the book left the store but its file stayed', async () => {
    // Outside the host a book file cannot be removed, which stands in for a failed removal.
    await import('../store/fileCommands');
    await renderLibrary([book('1', 'Filed', { filePath: 'books/x.bin' })]);
    openCardMenu('Filed');
    fireEvent.click(screen.getByRole('button', { name: 'Delete book' }));
    await advance();
    await answerDialog('Confirm');
    expect(cardTitles()).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe(
      'Book removed from the bookshelf, but its local file could not be deleted.',
    );
  });
});

describe('renaming a book', () => {
  it('stores a new trimmed title and shows it', async () => {
    await renderLibrary([book('1', 'Old name')]);
    openCardMenu('Old name');
    fireEvent.click(screen.getByRole('button', { name: 'Rename book' }));
    await advance();
    expect((within(dialog()).getByRole('textbox') as HTMLInputElement).value).toBe('Old name');
    await answerDialog('Save', '  New name  ');
    expect(cardTitles()).toEqual(['New name']);
    const [stored] = await listBooks();
    expect(stored?.title).toBe('New name');
    expect(stored?.updatedAt).toBeGreaterThan(1);
  });

  it.each([
    ['the same title with spaces around it', '  Same  '],
    ['an empty answer', '   '],
  ])('changes nothing for %s', async (_case, answer) => {
    await renderLibrary([book('1', 'Same')]);
    openCardMenu('Same');
    fireEvent.click(screen.getByRole('button', { name: 'Rename book' }));
    await advance();
    await answerDialog('Save', answer);
    expect(commitBookUpdate).not.toHaveBeenCalled();
    expect(cardTitles()).toEqual(['Same']);
  });

  it('shows the failure and leaves the list as it was', async () => {
    await renderLibrary([book('1', 'Locked')]);
    vi.mocked(commitBookUpdate).mockRejectedValueOnce('Local library account changed before saving');
    openCardMenu('Locked');
    fireEvent.click(screen.getByRole('button', { name: 'Rename book' }));
    await advance();
    await answerDialog('Save', 'Unlocked');
    expect(cardTitles()).toEqual(['Locked']);
    expect(screen.getByRole('status').textContent).toBe('Local library account changed before saving');
  });
});

afterEach(() => {
  vi.mocked(commitBookUpdate).mockClear();
  vi.mocked(deleteBookWithTombstone).mockClear();
  vi.mocked(listBooks).mockClear();
  importDocument.mockClear();
});
