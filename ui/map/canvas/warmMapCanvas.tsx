// The first book opened after the start drew its map canvas for the first
// time: the canvas library's code ran cold and its first layout was measured
// while the reader waited for its page. A map of one card, drawn out of sight
// while the library waits for a click and taken down again, pays for that
// instead.
import { createRoot } from 'react-dom/client';
import { createMainRoot } from '../treeEdits';
import { layoutAllNodes } from '../layout';
import { MapCanvas } from './MapCanvas';

const nothing = () => undefined;

// The card's size is measured after its first frame and laid out again in the next.
const framesToSettle = 3;

function afterFrames(count: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    let frame = 0;
    const step = () => {
      if (signal.aborted || count === 0) {
        resolve();
        return;
      }
      count -= 1;
      frame = requestAnimationFrame(step);
    };
    signal.addEventListener(
      'abort',
      () => {
        cancelAnimationFrame(frame);
        resolve();
      },
      { once: true },
    );
    step();
  });
}

/** A box nobody sees or reaches for the map, and a way to take it out. */
export type UnseenMapBox = () => { host: HTMLElement; remove(): void };

const ownBox: UnseenMapBox = () => {
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.className = 'map-canvas';
  host.style.cssText = 'position: fixed; left: 0; top: 0; width: 480px; height: 360px; visibility: hidden; pointer-events: none; contain: strict';
  document.body.append(host);
  return { host, remove: () => host.remove() };
};

/**
 * Draws a map of one card in a box nobody sees (`box`, by default one of its
 * own), for a few frames, then removes it. It answers no input and changes
 * nothing stored: its handlers do nothing. `signal` takes it down at once,
 * and it then fails, so that a later warm-up draws it again.
 */
export async function warmMapCanvas(signal: AbortSignal, box: UnseenMapBox = ownBox): Promise<void> {
  signal.throwIfAborted();
  const { host, remove } = box();
  const root = createRoot(host);
  try {
    const nodes = layoutAllNodes([createMainRoot({ id: 'warm-up', title: 'Aa' }, 0, 'warm-up-root')]);
    root.render(
      <MapCanvas
        nodes={nodes}
        active
        selectedId={null}
        focusId={null}
        onSelect={nothing}
        onMenu={nothing}
        onAction={nothing}
        onToggle={nothing}
        onDrop={nothing}
        onDetach={nothing}
      />,
    );
    await afterFrames(framesToSettle, signal);
  } finally {
    root.unmount();
    remove();
  }
  signal.throwIfAborted();
}
