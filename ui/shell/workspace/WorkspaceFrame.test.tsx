import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useRef, useState } from 'react';
import type { Book, MapNode } from '../../store/types';
import { drawAllUpTo } from '../../map/canvas/MapCanvas';
import { mapNode } from '../../map/mapFixtures';
import { createWorkspaceCommands, type ReadingSession } from './workspaceCommands';
import { WorkspaceFrame, type MobileTab } from './WorkspaceFrame';
import { splitFromKey, splitFromPointer, splitStep } from './split';
import { mountUnseenReadingScreen } from './unseenReadingScreen';

describe('split arithmetic', () => {
  it.each([
    [500, 0, 1000, 50],
    [957, 0, 1000, 100],
    [955, 0, 1000, 96],
    [30, 0, 1000, 0],
    [44, 0, 1000, 0],
    [45, 0, 1000, 5],
    [205, 100, 1000, 11],
    [345, 0, 1000, 35],
    [300, 0, 0, 40],
  ])('pointer %d on a workspace at %d, %d wide gives %d', (x, left, width, expected) => {
    expect(splitFromPointer(x, left, width, 44)).toBe(expected);
  });

  it('leaves an edge for 40 and steps by 5 elsewhere', () => {
    expect(splitStep(0, 1)).toBe(40);
    expect(splitStep(100, -1)).toBe(40);
    expect(splitStep(40, 1)).toBe(45);
    expect(splitStep(3, -1)).toBe(0);
    expect(splitStep(98, 1)).toBe(100);
  });

  it('knows only Home and End', () => {
    expect([splitFromKey('Home'), splitFromKey('End'), splitFromKey('ArrowLeft')]).toEqual([0, 100, null]);
  });
});

const book: Book = {
  id: 'b1',
  title: 'Open',
  filename: 'o.pdf',
  format: 'pdf',
  cover: '',
  sha256: '',
  size: 1,
  bytes: new ArrayBuffer(1),
  createdAt: 0,
  updatedAt: 0,
};

function Harness(props: {
  initialWidth?: number;
  focus?: string | null;
  canUndo?: boolean;
  onClose?: () => void;
  nodes?: MapNode[];
}) {
  const ref = useRef<HTMLElement>(null);
  const [mapWidth, setMapWidth] = useState(props.initialWidth ?? 40);
  const [mobileTab, setMobileTab] = useState<MobileTab>('reader');
  return (
    <WorkspaceFrame
      workspaceRef={ref}
      book={book}
      source={{ kind: 'stored', bookId: book.id, bytes: book.bytes }}
      openRequest={null}
      nodes={props.nodes ?? []}
      selectedNodeId={null}
      focusNodeId={props.focus ?? null}
      readerJump={null}
      mapWidth={mapWidth}
      mobileTab={mobileTab}
      canUndo={props.canUndo ?? false}
      canRedo={false}
      commands={createWorkspaceCommands({} as ReadingSession)}
      setMapWidth={setMapWidth}
      setMobileTab={setMobileTab}
      onSelect={() => {}}
      onMenu={() => {}}
      onLeaveFocus={() => {}}
      onClose={props.onClose ?? (() => {})}
    />
  );
}

const workspace = () => document.querySelector<HTMLElement>('.workspace')!;
const divider = () => screen.getByRole('separator');
const mapPanel = () => document.querySelector<HTMLElement>('.map-panel')!;

afterEach(cleanup);

describe('workspace frame', () => {
  it('drags the divider by pointer, snapping to the edges', () => {
    render(<Harness />);
    vi.spyOn(workspace(), 'getBoundingClientRect').mockReturnValue({ left: 0, width: 1000 } as DOMRect);
    const element = divider();
    let captured = false;
    element.setPointerCapture = () => {
      captured = true;
    };
    element.hasPointerCapture = () => captured;
    element.releasePointerCapture = () => {
      captured = false;
    };
    fireEvent.pointerDown(element, { pointerId: 1, clientX: 500 });
    expect(workspace().style.getPropertyValue('--map-width')).toBe('50%');
    expect(document.activeElement).toBe(element);
    fireEvent.pointerMove(element, { pointerId: 1, clientX: 700 });
    expect(element.getAttribute('aria-valuenow')).toBe('70');
    fireEvent.pointerUp(element, { pointerId: 1, clientX: 30 });
    expect(captured).toBe(false);

    expect(workspace().className).toBe('workspace workspace-reader');
    expect(element.className).toBe('workspace-divider at-left');
    expect(mapPanel().getAttribute('aria-hidden')).toBe('true');
    expect(mapPanel().hasAttribute('inert')).toBe(true);
    expect(screen.getByRole('button', { name: 'Expand mind map area' }).textContent).toBe('›');
    expect(document.querySelector('.reader-home-button')).not.toBeNull();
    fireEvent.pointerMove(element, { pointerId: 1, clientX: 600 });
    expect(element.getAttribute('aria-valuenow')).toBe('0');
  });

  it('does not start a drag from the edge buttons, whose click sets 40', () => {
    render(<Harness initialWidth={100} />);
    const element = divider();
    element.setPointerCapture = vi.fn();
    const expand = screen.getByRole('button', { name: 'Expand reading area' });
    expect(expand.textContent).toBe('‹');
    expect(element.className).toBe('workspace-divider at-right');
    expect(document.querySelector('.reader-panel')!.hasAttribute('inert')).toBe(true);
    fireEvent.pointerDown(expand, { pointerId: 1, clientX: 10 });
    expect(element.setPointerCapture).not.toHaveBeenCalled();
    fireEvent.click(expand);
    expect(element.getAttribute('aria-valuenow')).toBe('40');
    expect(document.querySelector('.split-handle')!.className).toBe('split-handle is-drag-grip');
  });

  it('answers Home and End on the divider and ignores the arrows', () => {
    render(<Harness />);
    fireEvent.keyDown(divider(), { key: 'ArrowRight' });
    expect(divider().getAttribute('aria-valuenow')).toBe('40');
    fireEvent.keyDown(divider(), { key: 'End' });
    expect(workspace().className).toBe('workspace workspace-map');
    fireEvent.keyDown(divider(), { key: 'Home' });
    expect(divider().getAttribute('aria-valuenow')).toBe('0');
  });

  it('makes the map usable again when its tab is chosen after the divider hid it', () => {
    render(<Harness initialWidth={0} />);
    const mapTab = screen.getByRole('tab', { name: 'Map' });
    expect(mapTab.getAttribute('aria-selected')).toBe('false');
    fireEvent.click(mapTab);
    expect(mapTab.getAttribute('aria-selected')).toBe('true');
    expect(mapPanel().className).toBe('map-panel mobile-active');
    expect(mapPanel().hasAttribute('inert')).toBe(false);
    expect(divider().getAttribute('aria-valuenow')).toBe('40');
  });

  it('shows "Leave focus mode" only with a focus and follows the stacks for undo and redo', () => {
    const { rerender } = render(<Harness canUndo />);
    expect(screen.queryByRole('button', { name: 'Leave focus mode' })).toBeNull();
    expect((screen.getByRole('button', { name: 'Undo' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole('button', { name: 'Redo' }) as HTMLButtonElement).disabled).toBe(true);
    rerender(<Harness focus="n1" />);
    expect(screen.getByRole('button', { name: 'Leave focus mode' })).toBeTruthy();
  });

  it.each([
    { cards: 1, atOnce: true },
    { cards: drawAllUpTo, atOnce: true },
    { cards: drawAllUpTo + 1, atOnce: false },
  ])('opens a map of $cards cards with its canvas at once: $atOnce; the reader is there at once either way', async ({ cards, atOnce }) => {
    const root = mapNode('root', null);
    const nodes = [root, ...Array.from({ length: cards - 1 }, (_, at) => mapNode(`card ${at}`, root.id, at))];
    render(<Harness nodes={nodes} />);
    const canvas = () => document.querySelector('.map-canvas .react-flow');
    expect(document.querySelector('.reader-panel')!.childElementCount).toBeGreaterThan(0);
    expect(canvas() !== null).toBe(atOnce);
    await waitFor(() => expect(canvas()).not.toBeNull());
  });

  it('returns to the bookshelf from the toolbar and from over the reader', () => {
    const onClose = vi.fn();
    render(<Harness initialWidth={0} onClose={onClose} />);
    for (const button of screen.getAllByRole('button', { name: 'Return home', hidden: true })) fireEvent.click(button);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the hidden copy of the reading screen', () => {
  /** The screen's frame as its styles see it: each element's tag and classes from the app down to the reader's panel. */
  const frameOf = (app: Element) =>
    [app, app.querySelector('.workspace')!, ...app.querySelector('.workspace')!.children].map(
      (element) => `${element.tagName.toLowerCase()}.${element.className.split(' ').sort().join('.')}`,
    );

  it.each([{ width: 0 }, { width: 40 }, { width: 100 }])(
    'has the frame of the screen a book opens in, the map at $width per cent, out of sight and out of reach',
    ({ width }) => {
      const { container } = render(
        <div className="app app-reading">
          <Harness initialWidth={width} />
        </div>,
      );
      const shown = container.firstElementChild!;
      const copy = mountUnseenReadingScreen('pdf-scroll', width);
      try {
        const holder = copy.area.closest('[aria-hidden="true"]') as HTMLElement;
        expect(frameOf(holder.firstElementChild!)).toEqual(frameOf(shown).filter((part) => !part.includes('reader-home-button')));
        expect(copy.area.closest('.workspace')!.getAttribute('style')).toBe(shown.querySelector('.workspace')!.getAttribute('style'));
        expect(copy.area.parentElement!.className).toBe('reader-shell');
        expect([holder.style.visibility, holder.style.pointerEvents, holder.inert]).toEqual(['hidden', 'none', true]);
      } finally {
        copy.remove();
      }
      expect(copy.area.isConnected).toBe(false);
    },
  );
});
