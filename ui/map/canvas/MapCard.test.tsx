import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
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

function renderCard(image: string) {
  const item = mapNode('pictured', 'root', 0, { title: 'A region of page 3', image });
  const handlers = { select: vi.fn(), menu: vi.fn(), action: vi.fn(), toggle: vi.fn() };
  const data = { item, selected: false, toolbar: false, focusedRoot: false, mainRoot: false, childCount: 0, dropTarget: false, handlers };
  render(<MapCard {...({ id: item.id, data } as unknown as NodeProps<CardNode>)} />);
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
