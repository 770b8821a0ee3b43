// Adding a book through the application component: the sidebar's "Add book"
// and the hidden file input reach the import pipeline, and the new book opens
// in the workspace with its main root. The engines' checks and covers are
// replaced (they have tests of their own).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { IDBFactory } from 'fake-indexeddb';
import { listBooks, listNodes } from '../store/storeClient';
import { installFakeBridge, uninstallFakeBridge } from '../testing/fakeBridge';
import { settle } from '../testing/settle';
import { readerChunks } from '../reader/readerChunks';
import { ReadingScreen } from './workspace/readingScreenChunk';
import { lateChunks } from './app/lateChunks';

const held = vi.hoisted(() => ({ cover: null as Promise<string | undefined> | null }));
vi.mock('../import/importChecks', () => ({
  prepareDocument: async (source: unknown) => ({
    source,
    makeCover: () => held.cover ?? Promise.resolve('data:image/jpeg;base64,/9j/'),
    close: () => undefined,
  }),
}));
vi.mock('./help/serviceConfig', () => ({ serviceOrigin: '', communityChatUrl: '', privacyPolicyUrl: '', termsOfServiceUrl: '' }));

const { App } = await import('./App');

const addBook = () => screen.getByRole('button', { name: 'Add book' }) as HTMLButtonElement;

/** A picked file; its bytes in Node's own realm, whose SHA-256 refuses jsdom's buffers. */
function pickedFile(name: string, text: string) {
  const bytes = Buffer.from(text);
  return { name, arrayBuffer: async () => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) };
}

function choose(file: { name: string; arrayBuffer(): Promise<ArrayBuffer> }) {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  fireEvent.change(input);
}

// The open book's screen and its readers are chunks loaded on demand: loaded once here, a book's opening shows them at once.
// So is the import's code, which the app loads right after its first frame. They load with the file, not in a hook: on a
// busy machine, loading that much code can take longer than a hook is given, and how long it takes is not what is tried.
await Promise.all([ReadingScreen.load(), readerChunks.epub.load(), readerChunks.pdf.load(), ...lateChunks.map((chunk) => chunk.load())]);

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  held.cover = null;
});

afterEach(() => {
  cleanup();
  uninstallFakeBridge();
  document.body.innerHTML = '';
});

describe('adding a book', () => {
  it('imports a chosen file, blocks a second add meanwhile, and opens the book with its main root selected', async () => {
    render(<App />);
    await settle();
    let showCover: (cover: string) => void = () => {};
    held.cover = new Promise((resolve) => (showCover = resolve));
    const click = vi.spyOn(document.querySelector<HTMLInputElement>('input[type="file"]')!, 'click');
    fireEvent.click(addBook());
    expect(click).toHaveBeenCalledTimes(1);

    choose(pickedFile('Field Notes.pdf', '%PDF-1.7\n% a small document\n'));
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe('Creating a cover…'));
    expect(addBook().disabled).toBe(true);

    showCover('data:image/jpeg;base64,/9j/');
    // The opened reader says it is opening the book beside the notice.
    await vi.waitFor(() =>
      expect(screen.getAllByRole('status').map((status) => status.textContent)).toContain('Added to your bookshelf. Start reading.'),
    );
    const [stored] = await listBooks();
    expect(stored).toMatchObject({ title: 'Field Notes', format: 'pdf' });
    const [root] = await listNodes(stored!.id);
    expect(document.querySelector('.app')!.className).toBe('app app-reading');
    expect([...document.querySelectorAll('.canvas-card.is-root.is-selected .canvas-card-body')].map((e) => e.textContent)).toEqual([
      root!.title,
    ]);

    fireEvent.click(screen.getAllByRole('button', { name: 'Return home' })[0]!);
    await settle();
    expect(addBook().disabled).toBe(false);
    expect(screen.getAllByRole('article').map((card) => card.querySelector('strong')?.textContent)).toEqual(['Field Notes']);
  });

  it('opens the host\'s file dialog in the host, offering the four kinds', async () => {
    const bridge = installFakeBridge({
      'plugin:dialog|open': () => null,
      local_storage: (payload) => ((payload as { action: string }).action === 'list' ? [] : null),
    });
    render(<App />);
    await settle();
    fireEvent.click(addBook());
    await settle();
    expect(bridge.calls.find((call) => call.cmd === 'plugin:dialog|open')?.payload).toMatchObject({
      options: { filters: [{ extensions: ['pdf', 'epub', 'tervalon', 'marginpkg'] }] },
    });
  });
});
