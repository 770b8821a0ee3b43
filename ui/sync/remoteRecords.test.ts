// @vitest-environment node
// Records from the service are outside input: the shapes and ids that are
// refused before anything reaches the store.
import { describe, expect, it } from 'vitest';
import { bookFilePath } from './bookFileTransfer';
import type { SyncRecord } from '../store/types';
import { acknowledgedMatch, MAX_DATA_DEPTH, remoteRecord, remoteRecords } from './remoteRecords';

const bookId = '6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f';
const nodeId = '0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a';

const node = { id: nodeId, bookId, parentId: null, order: 0, title: 'Card', createdAt: 1, updatedAt: 2 };
const valid = { type: 'node', id: nodeId, bookId, data: node, deleted: false, updatedAt: 2, changeId: 'c1' };

function nested(depth: number): unknown {
  return depth === 0 ? 'leaf' : { inner: nested(depth - 1) };
}

/** Lists and objects in turn, the innermost level deepest in the last member. */
function nestedMixed(depth: number): unknown {
  if (depth === 0) return 'leaf';
  return depth % 2 === 0 ? [1, 'two', nestedMixed(depth - 1)] : { first: null, last: nestedMixed(depth - 1) };
}

describe('records from the service', () => {
  it('takes a well-formed record, never a pending flag of the service', () => {
    expect(remoteRecord({ ...valid, pending: true })).toEqual({ ...valid, pending: false });
    expect(remoteRecord({ type: 'book', id: bookId, bookId, data: null, deleted: true, updatedAt: 3, changeId: 'c' })).toMatchObject({ deleted: true });
    expect(remoteRecord({ ...valid, data: { ...node, locator: { kind: 'pdf', page: 1, rects: [{ x: 0, y: 0, width: 1, height: 1 }] } } })).not.toBeNull();
    // The data itself is the first level.
    expect(remoteRecord({ ...valid, data: { ...node, locator: nestedMixed(MAX_DATA_DEPTH - 1) } })).not.toBeNull();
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
    ['a card that is its own parent', { data: { ...node, parentId: nodeId } }],
    ['data nested deeper than the limit', { data: { ...node, locator: nested(MAX_DATA_DEPTH + 1) } }],
    ['data nested one level too deep through lists', { data: { ...node, locator: nestedMixed(MAX_DATA_DEPTH) } }],
  ])('refuses %s', (_what, change) => {
    expect(remoteRecord({ ...valid, ...change })).toBeNull();
  });

  // A cover or a card's picture is shown by the page wherever the book or the
  // card shows: only a picture held in the record itself is kept, and the
  // rest of the record is kept either way.
  const book = { title: 'Guide', filename: 'guide.pdf', format: 'pdf', size: 3, sha256: 'ab' };
  const bookRecord = { type: 'book', id: bookId, bookId, deleted: false, updatedAt: 3, changeId: 'c' };
  it.each([
    ['an https address', 'https://tracker.example/pixel.gif'],
    ['an http address on a local host', 'http://127.0.0.1:8080/cover.png'],
    ['an address without a scheme', '//tracker.example/c.png'],
    ['a data address of a web page', 'data:text/html,<img src="https://tracker.example/p">'],
    ['a data address of another type', 'data:application/octet-stream;base64,AAAA'],
    ['a data address without a type', 'data:,text'],
    ['a script address', 'javascript:fetch("https://tracker.example/p")'],
    ['a blob address', 'blob:https://tracker.example/1'],
    ['a file address', 'file:///etc/passwd'],
    ['a picture behind a space', ' data:image/png;base64,AA'],
  ])('drops a picture at %s', (_what, picture) => {
    expect(remoteRecord({ ...bookRecord, data: { ...book, cover: picture } })?.data).toEqual(book);
    expect(remoteRecord({ ...valid, data: { ...node, image: picture, quote: 'q' } })?.data).toEqual({ ...node, quote: 'q' });
  });

  it.each([
    ['no picture', ''],
    ['a PNG picture', 'data:image/png;base64,iVBORw0KGgo='],
    ['a JPEG picture in capitals', 'DATA:image/jpeg;base64,/9j/'],
  ])('keeps %s held in the record', (_what, picture) => {
    expect(remoteRecord({ ...bookRecord, data: { ...book, cover: picture } })?.data).toEqual({ ...book, cover: picture });
    expect(remoteRecord({ ...valid, data: { ...node, image: picture } })?.data).toEqual({ ...node, image: picture });
  });

  it('keeps the usable records of an answer and fails an answer without a record list', () => {
    expect(remoteRecords({ records: [valid, { ...valid, id: 'bad' }, null, 'text'] })).toHaveLength(1);
    expect(() => remoteRecords({ items: [] })).toThrow();
    expect(() => remoteRecords([valid])).toThrow();
  });

  // Only an item the pull would pass over anyway may go unchecked.
  const held = { ...valid, pending: false } as SyncRecord;
  const tombstone = { type: 'book', id: bookId, bookId, data: null, deleted: true, updatedAt: 5, changeId: 'c9' };
  it.each([
    ['the acknowledged change itself', held, valid, true],
    ['that change with data of any shape', held, { ...valid, data: 'anything' }, true],
    ['the change still pending here', { ...held, pending: true }, valid, false],
    ['another change id at the same time', held, { ...valid, changeId: 'c2' }, false],
    ['a later change', held, { ...valid, updatedAt: 3 }, false],
    ['the stamp as text', held, { ...valid, updatedAt: '2' }, false],
    ['a deletion of a book held here', { ...tombstone, pending: false } as SyncRecord, tombstone, false],
    ['an item with no local record', undefined, valid, false],
    ['an item of another kind', held, { ...valid, type: 'position' }, false],
    ['no object', held, 'node', false],
  ])('tells whether a pull may pass over unchecked %s', (_name, local, item, passed) => {
    const snapshot = new Map(local ? [[`${local.type}:${local.id}`, local]] : []);
    expect(acknowledgedMatch(item, snapshot)).toBe(passed);
  });

  it('puts only a library id, encoded, into a file path', () => {
    expect(bookFilePath(bookId, '/chunks/2')).toBe(`/api/v1/books/${bookId}/file/chunks/2`);
    expect(() => bookFilePath('../../me')).toThrow();
    expect(() => bookFilePath(`${bookId}/../x`)).toThrow();
  });
});
