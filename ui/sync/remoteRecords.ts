// Records as the service sends them are outside input: only records of a
// known kind, with members of the right types, ids in the library's own form
// that agree with each other, and data of bounded depth reach the store. The
// page shows a book's cover and a card's picture wherever the library or the
// map shows them, so only pictures held in the record itself are kept, as a
// package import keeps them: one at an address would be fetched from there.
import { isImageUrl } from '../core/imageUrl';
import type { SyncRecord, SyncRecordType } from '../store/types';

const idForm = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;
const types: readonly SyncRecordType[] = ['book', 'node', 'position'];
/** Deeper than any record the program writes (a node's locator is the deepest, at four). */
export const MAX_DATA_DEPTH = 12;

type Plain = Record<string, unknown>;

const isPlain = (value: unknown): value is Plain =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A book or record id as the library makes them: a 36-character UUID text. */
export function isLibraryId(value: unknown): value is string {
  return typeof value === 'string' && idForm.test(value);
}

function depthWithin(value: unknown, limit: number): boolean {
  if (typeof value !== 'object' || value === null) return true;
  if (limit === 0) return false;
  // Walked without a list of members per level: a whole library's pull passes through here.
  for (const key in value) {
    if (Object.hasOwn(value, key) && !depthWithin((value as Plain)[key], limit - 1)) return false;
  }
  return true;
}

const optional = (value: unknown, test: (member: unknown) => boolean) => value === undefined || value === null || test(value);
const isText = (value: unknown) => typeof value === 'string';
const isNumber = (value: unknown) => typeof value === 'number' && Number.isFinite(value);
const isTextList = (value: unknown) => Array.isArray(value) && value.every(isText);

function isNodeData(data: Plain, record: Plain): boolean {
  return (
    data.id === record.id &&
    data.bookId === record.bookId &&
    (data.parentId === null || (isLibraryId(data.parentId) && data.parentId !== data.id)) &&
    isNumber(data.order) &&
    isText(data.title) &&
    optional(data.quote, isText) &&
    optional(data.image, isText) &&
    optional(data.note, isText) &&
    optional(data.color, isText) &&
    optional(data.sourceColor, isText) &&
    optional(data.sourceStyle, isText) &&
    optional(data.highlightStyle, isText) &&
    optional(data.locator, isPlain) &&
    optional(data.tags, isTextList) &&
    optional(data.links, isTextList) &&
    optional(data.collapsed, (value) => typeof value === 'boolean') &&
    optional(data.independent, (value) => typeof value === 'boolean') &&
    optional(data.createdAt, isNumber) &&
    optional(data.updatedAt, isNumber)
  );
}

function dataFits(record: Plain): boolean {
  const { data } = record;
  if (record.deleted === true) return data === null || data === undefined || isPlain(data);
  if (data === null || data === undefined) return true;
  if (!isPlain(data) || !depthWithin(data, MAX_DATA_DEPTH)) return false;
  if (record.type === 'node') return isNodeData(data, record);
  // A book's or position's data names no id of its own; when it does, it must be this book's.
  return optional(data.id, (id) => id === record.bookId) && optional(data.bookId, (id) => id === record.bookId);
}

// The member of each kind's data that holds a picture. An empty text is how a
// book says it has none.
const pictureMembers: Partial<Record<SyncRecordType, string>> = { book: 'cover', node: 'image' };

/** The data without a picture that is not held in it; everything else as sent. */
function withOwnPicturesOnly(type: SyncRecordType, data: Plain): Plain {
  const member = pictureMembers[type];
  if (!member) return data;
  const picture = data[member];
  if (typeof picture !== 'string' || picture === '' || isImageUrl(picture)) return data;
  const { [member]: _dropped, ...rest } = data;
  return rest;
}

/** One record from the service in push form, or null when it is refused. */
export function remoteRecord(value: unknown): SyncRecord | null {
  if (!isPlain(value)) return null;
  const { type, id, bookId, deleted, updatedAt, changeId } = value;
  if (!types.includes(type as SyncRecordType)) return null;
  if (!isLibraryId(id) || !isLibraryId(bookId)) return null;
  if (type !== 'node' && id !== bookId) return null;
  if (typeof deleted !== 'boolean' || typeof changeId !== 'string') return null;
  if (!Number.isSafeInteger(updatedAt) || (updatedAt as number) < 0) return null;
  if (!dataFits(value)) return null;
  const data = deleted || value.data === undefined || value.data === null ? null : withOwnPicturesOnly(type as SyncRecordType, value.data as Plain);
  return {
    type: type as SyncRecordType,
    id,
    bookId,
    data: data as SyncRecord['data'],
    deleted,
    updatedAt: updatedAt as number,
    changeId,
    pending: false,
  };
}

/** The items of a pull's answer, each still to be checked; the answer itself must be {records: [...]}. */
export function pulledItems(body: unknown): unknown[] {
  if (!isPlain(body) || !Array.isArray(body.records)) throw new Error('Cloud sync answer holds no record list');
  return body.records;
}

/** The usable records of a pull's answer. */
export function remoteRecords(body: unknown): SyncRecord[] {
  return pulledItems(body).map(remoteRecord).filter((record): record is SyncRecord => record !== null);
}

/**
 * Whether an item of a pull is the very change its local record holds,
 * already acknowledged: whatever else the item holds, the pull passes it
 * over, so it need not be checked or copied first.
 */
export function acknowledgedMatch(item: unknown, snapshot: ReadonlyMap<string, SyncRecord>): boolean {
  if (!isPlain(item) || typeof item.type !== 'string' || typeof item.id !== 'string') return false;
  // A deletion of a book is applied every time it comes.
  if (item.type === 'book' && item.deleted === true) return false;
  const local = snapshot.get(`${item.type}:${item.id}`);
  return local !== undefined && !local.pending && item.updatedAt === local.updatedAt && item.changeId === local.changeId;
}
