// Records of an account's library: pushed in bounded batches, pulled whole or
// for one book. The service keeps the newer record per key.
import { HttpError } from '../http.mjs';
import { keepRecord, libraryOf } from '../library.mjs';
import { userOfToken } from '../sessions.mjs';

const recordsPerBatch = 100;
const charactersPerBatch = 1_500_000;
const types = new Set(['book', 'node', 'position']);

export function signedInUser({ state, bearer }) {
  const userId = userOfToken(state, bearer());
  if (!userId) throw new HttpError(401, { error: 'Unauthorized' });
  return userId;
}

function isRecord(record) {
  return (
    typeof record === 'object' &&
    record !== null &&
    types.has(record.type) &&
    typeof record.id === 'string' &&
    typeof record.bookId === 'string' &&
    typeof record.changeId === 'string' &&
    Number.isFinite(record.updatedAt) &&
    typeof record.deleted === 'boolean' &&
    (record.data === null || (typeof record.data === 'object' && !Array.isArray(record.data)))
  );
}

function push(context) {
  const userId = signedInUser(context);
  const { records } = context.json();
  if (!Array.isArray(records) || !records.every(isRecord)) throw new HttpError(400, { error: 'Invalid records' });
  if (records.length > recordsPerBatch) throw new HttpError(413, { error: 'Too many records in one batch' });
  const characters = records.reduce((total, record) => total + JSON.stringify(record).length, 0);
  if (characters > charactersPerBatch) throw new HttpError(413, { error: 'Batch too large' });
  const library = libraryOf(context.state, userId);
  let kept = 0;
  for (const record of records) if (keepRecord(library, record)) kept += 1;
  return { status: 200, body: { kept } };
}

function pull(context) {
  const userId = signedInUser(context);
  const bookId = context.query.get('bookId');
  const all = [...libraryOf(context.state, userId).records.values()];
  return { status: 200, body: { records: bookId === null ? all : all.filter((record) => record.bookId === bookId) } };
}

export const syncRoutes = [
  { method: 'POST', path: '/api/v1/sync', handle: push },
  { method: 'GET', path: '/api/v1/sync', handle: pull },
];
