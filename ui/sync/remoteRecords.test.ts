// @vitest-environment node
// Records from the service are outside input: the shapes and ids that are
// refused before anything reaches the store.
import { describe, expect, it } from 'vitest';
import { bookFilePath } from './bookFileTransfer';
import { MAX_DATA_DEPTH, remoteRecord, remoteRecords } from './remoteRecords';

const bookId = '6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f';
const nodeId = '0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a';

const node = { id: nodeId, bookId, parentId: null, order: 0, title: 'Card', createdAt: 1, updatedAt: 2 };
const valid = { type: 'node', id: nodeId, bookId, data: node, deleted: false, updatedAt: 2, changeId: 'c1' };

function nested(depth: number): unknown {
  return depth === 0 ? 'leaf' : { inner: nested(depth - 1) };
}

describe('records from the service', () => {
  it('takes a well-formed record, never a pending flag of the service', () => {
    expect(remoteRecord({ ...valid, pending: true })).toEqual({ ...valid, pending: false });
    expect(remoteRecord({ type: 'book', id: bookId, bookId, data: null, deleted: true, updatedAt: 3, changeId: 'c' })).toMatchObject({ deleted: true });
    expect(remoteRecord({ ...valid, data: { ...node, locator: { kind: 'pdf', page: 1, rects: [{ x: 0, y: 0, width: 1, height: 1 }] } } })).not.toBeNull();
  });

  it.each<[string, Record<string, unknown>]>([
    ['an unknown kind', { type: 'highlight' }],
    ['an id that is no library id', { id: '../../etc/passwd', data: { ...node, id: '../../etc/passwd' } }],
    ['a book id that is no library id', { bookId: 'b1', data: { ...node, bookId: 'b1' } }],
    ['an id of 36 characters that is no UUID', { id: 'x'.repeat(36), data: { ...node, id: 'x'.repeat(36) } }],
    ['data naming another card', { data: { ...node, id: bookId } }],
    ['data naming another book', { data: { ...node, bookId: nodeId } }],
    ['a book record whose id is not its book id', { type: 'book', data: { title: 't', filename: 'f', format: 'pdf' } }],
    ['a position record whose data names another book', { type: 'position', id: bookId, data: { position: '1', bookId: nodeId } }],
    ['a stamp that is text', { updatedAt: '2' }],
    ['a negative stamp', { updatedAt: -1 }],
    ['a deleted flag that is text', { deleted: 'false' }],
    ['a change id that is a number', { changeId: 7 }],
    ['data that is a list', { data: [node] }],
    ['a title that is a number', { data: { ...node, title: 5 } }],
    ['tags that are not texts', { data: { ...node, tags: [1] } }],
    ['a parent that is no library id', { data: { ...node, parentId: 'root' } }],
    ['data nested deeper than the limit', { data: { ...node, locator: nested(MAX_DATA_DEPTH + 1) } }],
  ])('refuses %s', (_what, change) => {
    expect(remoteRecord({ ...valid, ...change })).toBeNull();
  });

  it('keeps the usable records of an answer and fails an answer without a record list', () => {
    expect(remoteRecords({ records: [valid, { ...valid, id: 'bad' }, null, 'text'] })).toHaveLength(1);
    expect(() => remoteRecords({ items: [] })).toThrow();
    expect(() => remoteRecords([valid])).toThrow();
  });

  it('puts only a library id, encoded, into a file path', () => {
    expect(bookFilePath(bookId, '/chunks/2')).toBe(`/api/v1/books/${bookId}/file/chunks/2`);
    expect(() => bookFilePath('../../me')).toThrow();
    expect(() => bookFilePath(`${bookId}/../x`)).toThrow();
  });
});
