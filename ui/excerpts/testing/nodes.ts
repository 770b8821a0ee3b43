// The smallest node a test needs, in one book.
import type { MapNode } from '../../store/types';

export const testBookId = 'b1';

export function mapNode(id: string, parentId: string | null, order = 0, extra: Partial<MapNode> = {}): MapNode {
  return { id, bookId: testBookId, parentId, order, title: id, createdAt: 1, updatedAt: 1, ...extra };
}
