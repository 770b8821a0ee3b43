import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { NodeProps } from '@xyflow/react';
import { hugePng, pictureUrl } from '../../../e2e/fixtures/huge-pictures.mjs';
import { forgetShownPictures } from '../../core/shownPictures';
import { mapNode } from '../mapFixtures';
import type { CardNode } from './cards';
import { MapCard } from './MapCard';

afterEach(() => {
  cleanup();
  forgetShownPictures();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function cardProps(fields: Parameters<typeof mapNode>[3], dragging = false, childCount = 0) {
  const item = mapNode('pictured', 'root', 0, { title: 'A region of page 3', ...fields });
  const handlers = { select: vi.fn(), menu: vi.fn(), action: vi.fn(), toggle: vi.fn() };
  const data = { item, selected: false, toolbar: false, focusedRoot: false, mainRoot: false, childCount, dropTarget: false, handlers };
  return { id: item.id, data, dragging } as unknown as NodeProps<CardNode>;
}

function renderCard(image: string) {
  render(<MapCard {...cardProps({ image })} />);
}

describe('a card with a picture', () => {
  it('gives the page a picture of a size it may decode', () => {
    const picture = pictureUrl(hugePng(400, 300));
    renderCard(picture);
    expect(screen.getByRole('img', { name: 'A region of page 3' }).getAttribute('src')).toBe(picture);
  });

  it('shows a plain placeholder for a picture of 20,000 × 20,000 pixels, never an image of it', () => {
    renderCard(pictureUrl(hugePng()));
    const placeholder = screen.getByRole('img', { name: 'A region of page 3' });
    expect(placeholder.tagName).toBe('DIV');
    expect(document.querySelector('img')).toBeNull();
  });

  it('shows a picture of 8,192 × 8,192 pixels from a copy the size of the card, its shape held until then', async () => {
    vi.stubGlobal('createImageBitmap', async () => ({ close: () => undefined }));
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: () => undefined } as unknown as RenderingContext);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement) {
      return `data:image/png;base64,${this.width}x${this.height}`;
    });
    renderCard(pictureUrl(hugePng(8192, 4096)));
    const waiting = screen.getByRole('img', { name: 'A region of page 3' });
    expect([waiting.tagName, waiting.style.aspectRatio]).toEqual(['DIV', '8192 / 4096']);
    await waitFor(() => expect(document.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,612x306'));
  });
});

describe("a card's tooltips", () => {
  const titles = () => [...document.querySelectorAll('[title]')].map((element) => element.getAttribute('title'));

  it('go while the card is dragged and come back once the pointer has left it after the drop', () => {
    const { rerender } = render(<MapCard {...cardProps({}, false, 2)} />);
    const shown = ['Edit A region of page 3', 'A region of page 3', 'Collapse child nodes'];
    expect(titles()).toEqual(shown);
    rerender(<MapCard {...cardProps({}, true, 2)} />);
    expect(titles()).toEqual([]);
    // Dropped, with the pointer still on the card.
    rerender(<MapCard {...cardProps({}, false, 2)} />);
    expect(titles()).toEqual([]);
    fireEvent.pointerLeave(document.querySelector('.canvas-card')!);
    expect(titles()).toEqual(shown);
  });
});
