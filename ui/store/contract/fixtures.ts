// Small records for store tests.
import { errorText } from '../../host/errorText';
import type { Book, MapNode, SyncRecord } from '../types';

export function bytes(values: number[]): ArrayBuffer {
  return Uint8Array.from(values).buffer;
}

export function byteList(buffer: ArrayBuffer | undefined): number[] {
  return buffer ? Array.from(new Uint8Array(buffer)) : [];
}

export function book(id: string, extra: Partial<Book> = {}): Book {
  return {
    id,
    title: `Title ${id}`,
    filename: `${id}.pdf`,
    format: 'pdf',
    cover: '',
    sha256: 'ab'.repeat(32),
    size: 3,
    bytes: new ArrayBuffer(0),
    createdAt: 1,
    updatedAt: 10,
    ...extra,
  };
}

export function node(id: string, bookId: string, extra: Partial<MapNode> = {}): MapNode {
  return {
    id,
    bookId,
    parentId: null,
    order: 0,
    title: `Node ${id}`,
    createdAt: 1,
    updatedAt: 10,
    ...extra,
  };
}

export function record(type: SyncRecord['type'], id: string, bookId: string, extra: Partial<SyncRecord> = {}): SyncRecord {
  return {
    type,
    id,
    bookId,
    data: null,
    deleted: false,
    updatedAt: 10,
    changeId: '00000000-0000-4000-8000-000000000000',
    pending: true,
    ...extra,
  };
}

export type Outcome = { ok: unknown } | { error: string };

/** What a store call came to: its value, or its failure as text. */
export async function outcomeOf(promise: Promise<unknown>): Promise<Outcome> {
  try {
    return { ok: await promise };
  } catch (error) {
    return { error: errorText(error) };
  }
}
