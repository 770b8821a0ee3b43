// A reader closed at any moment of its book's opening ends quietly: the
// engine's own destroy throws in the frame between a rendition's start and
// its attachment, which took the whole interface down with the reader. Nor
// does the window keep a listener of the closed book's: each one held the
// book's rendition, and the reader's hooks on it the book's whole bytes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closeEpub } from './closeEpub';
import { openEpubInstance, type EpubRendition } from '../../documents/epub/epubEngine';
import { renderBook } from './useEpubRendition';
import { tinyEpub } from './warmEpubPage';

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));

let stage: HTMLDivElement;

/** The listeners added to the window and not removed since `watchWindow` was called, by event name. */
function watchWindow(): () => string[] {
  const kept = new Set<{ type: string; listener: unknown }>();
  const add = window.addEventListener.bind(window);
  const remove = window.removeEventListener.bind(window);
  vi.spyOn(window, 'addEventListener').mockImplementation(((type: string, listener: EventListener, options?: boolean) => {
    kept.add({ type, listener });
    add(type, listener, options);
  }) as typeof window.addEventListener);
  vi.spyOn(window, 'removeEventListener').mockImplementation(((type: string, listener: EventListener, options?: boolean) => {
    for (const entry of kept) if (entry.type === type && entry.listener === listener) kept.delete(entry);
    remove(type, listener, options);
  }) as typeof window.removeEventListener);
  return () => [...kept].map((entry) => entry.type);
}

beforeEach(() => {
  // jsdom has no object URLs; the engine makes one for the chapter's sheet.
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:test/sheet');
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  stage = document.createElement('div');
  document.body.append(stage);
});

afterEach(() => {
  stage.remove();
  vi.restoreAllMocks();
});

async function openedRendition() {
  const instance = await openEpubInstance(await tinyEpub());
  // The book's own loading (its navigation) is over: a book ended before it
  // is the engine's own matter, apart from its rendition.
  await instance.ready;
  const rendition = renderBook(instance, stage, { width: 240, height: 320 });
  return { instance, rendition };
}

const started = (rendition: EpubRendition) => (rendition as unknown as { started: Promise<unknown> }).started;

describe('closeEpub', () => {
  it.each([
    ['as soon as the rendition is made', async () => {}],
    ['between its start and its attachment', (rendition: EpubRendition) => started(rendition)],
    ['once it is attached', async (rendition: EpubRendition) => {
      await started(rendition);
      await nextFrame();
      await nextFrame();
    }],
  ])('ends the book %s, and nothing of it stays in the page or on the window', async (_moment, reach) => {
    const keptOnWindow = watchWindow();
    const { instance, rendition } = await openedRendition();
    await reach(rendition);
    expect(() => closeEpub(instance, rendition)).not.toThrow();
    await nextFrame();
    await nextFrame();
    expect(stage.innerHTML).toBe('');
    expect(keptOnWindow()).toEqual([]);
  });

});
