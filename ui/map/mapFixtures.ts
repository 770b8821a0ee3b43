// Small node lists for the map's tests.
import type { MapNode } from '../store/types';

export const testBookId = 'b1';

export function mapNode(id: string, parentId: string | null, order = 0, extra: Partial<MapNode> = {}): MapNode {
  return { id, bookId: testBookId, parentId, order, title: id, createdAt: 1, updatedAt: 1, ...extra };
}

export const ids = (nodes: readonly Pick<MapNode, 'id'>[]): string[] => nodes.map((node) => node.id);

/**
 * root ─ a ─ a1
 *      │   └ a2
 *      └ b
 * free (independent) ─ f1
 */
export function sampleMap(): MapNode[] {
  return [
    mapNode('root', null, 0),
    mapNode('a', 'root', 0),
    mapNode('b', 'root', 1),
    mapNode('a1', 'a', 0),
    mapNode('a2', 'a', 1),
    mapNode('free', null, 1, { independent: true }),
    mapNode('f1', 'free', 0),
  ];
}
