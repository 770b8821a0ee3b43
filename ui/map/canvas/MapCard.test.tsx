import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import type { NodeProps } from '@xyflow/react';
import { hugePng, pictureUrl } from '../../../e2e/fixtures/huge-pictures.mjs';
import { mapNode } from '../mapFixtures';
import type { CardNode } from './cards';
import { MapCard } from './MapCard';

afterEach(cleanup);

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
});
