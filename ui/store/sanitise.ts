import type { MapNode, StoredNode, SyncRecord } from './types';

// A card's layout position is recomputed on every open; storing it would turn
// every pan of the map into a change that other devices have to receive.
export function nodeForStorage(node: MapNode | StoredNode): StoredNode {
  const copy: MapNode = { ...node };
  delete copy.position;
  return copy;
}

export function recordForStorage(record: SyncRecord): SyncRecord {
  if (record.type !== 'node' || record.data === null || record.data === undefined) return record;
  return { ...record, data: nodeForStorage(record.data as StoredNode) };
}
