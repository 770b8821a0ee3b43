import { afterEach, describe, expect, it } from 'vitest';
import { warmMapCanvas } from './warmMapCanvas';

const warmHost = () => document.querySelector<HTMLElement>('body > .map-canvas[aria-hidden="true"]');

describe('the map drawn out of sight ahead of the first book', () => {
  afterEach(() => document.body.replaceChildren());

  it('draws one card where nobody sees or reaches it, then leaves nothing behind', async () => {
    const warming = warmMapCanvas(new AbortController().signal);
    const host = warmHost();
    expect(host?.style.visibility).toBe('hidden');
    expect(host?.style.pointerEvents).toBe('none');
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(host?.querySelector('.react-flow')).not.toBeNull();
    await warming;
    expect(warmHost()).toBeNull();
    expect(document.body.children).toHaveLength(0);
  });

  it('draws in the box it is given, and takes that box out afterwards', async () => {
    const panel = document.createElement('div');
    document.body.append(panel);
    let removed = false;
    const warming = warmMapCanvas(new AbortController().signal, () => ({ host: panel, remove: () => (removed = true) }));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(panel.querySelector('.react-flow')).not.toBeNull();
    await warming;
    expect([panel.children.length, removed]).toEqual([0, true]);
  });

  it('is taken down at once when a book is opened, and fails so that a later warm-up draws it again', async () => {
    const stop = new AbortController();
    const warming = warmMapCanvas(stop.signal);
    expect(warmHost()).not.toBeNull();
    stop.abort();
    await expect(warming).rejects.toThrow();
    expect(warmHost()).toBeNull();
    await expect(warmMapCanvas(stop.signal)).rejects.toThrow();
    expect(warmHost()).toBeNull();
  });
});
