import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MapOutline } from './MapOutline';
import { sampleMap } from './mapFixtures';

afterEach(cleanup);

function renderOutline(focusId: string | null = null, collapsed: string[] = []) {
  const nodes = sampleMap().map((node) => (collapsed.includes(node.id) ? { ...node, collapsed: true } : node));
  const handlers = { onSelect: vi.fn(), onMenu: vi.fn(), onAction: vi.fn(), onToggle: vi.fn() };
  render(<MapOutline nodes={nodes} selectedId="a" focusId={focusId} {...handlers} />);
  const rows = () => [...document.querySelectorAll('.map-outline-text')].map((row) => row.textContent);
  return { nodes, handlers, rows };
}

describe('map outline', () => {
  it.each([
    ['every card in tree order', null, [], ['root', 'a', 'a1', 'a2', 'b', 'free', 'f1']],
    ['no children of a folded card', null, ['a'], ['root', 'a', 'b', 'free', 'f1']],
    ['the focused branch only', 'a', [], ['a', 'a1', 'a2']],
  ])('shows %s', (_case, focus, collapsed, expected) => {
    expect(renderOutline(focus, collapsed).rows()).toEqual(expected);
  });

  it('selects, opens the menu, folds, and offers the actions of the selected card', () => {
    const { nodes, handlers } = renderOutline();
    const b = nodes.find((node) => node.id === 'b')!;
    fireEvent.click(screen.getByText('b'));
    fireEvent.doubleClick(screen.getByText('b'));
    fireEvent.click(screen.getByRole('button', { name: 'Edit b' }));
    fireEvent.click(screen.getByRole('button', { name: 'Collapse 2 child nodes of a' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cut node' }));
    expect(handlers.onSelect).toHaveBeenCalledWith(b);
    expect(handlers.onMenu.mock.calls).toEqual([[b], [b]]);
    expect(handlers.onToggle.mock.calls[0]![0].id).toBe('a');
    expect(handlers.onAction.mock.calls[0]!.slice(0, 2)).toEqual(['cut', nodes.find((node) => node.id === 'a')]);
  });
});
