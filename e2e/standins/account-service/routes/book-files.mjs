// Book files of an account: a file up to 1 MiB is sent whole, a larger one in
// 1 MiB chunks that the service keeps per whole-file hash until it is
// completed. Every file and chunk set is checked against x-content-sha256.
import { HttpError } from '../http.mjs';
import { chunkBytes, libraryOf, sha256Hex } from '../library.mjs';
import { signedInUser } from './sync.mjs';

const hashForm = /^[0-9a-f]{64}$/;

function fileHash(request) {
  const hash = request.headers['x-content-sha256'];
  if (typeof hash !== 'string' || !hashForm.test(hash)) throw new HttpError(400, { error: 'Missing x-content-sha256' });
  return hash;
}

function octets(context) {
  if (!/^application\/octet-stream\b/i.test(context.request.headers['content-type'] ?? '')) {
    throw new HttpError(415, { error: 'Expected application/octet-stream' });
  }
  const bytes = context.raw();
  if (bytes.length > chunkBytes) throw new HttpError(413, { error: 'Body larger than 1 MiB' });
  return bytes;
}

function chunkIndex(params) {
  if (!/^(0|[1-9][0-9]{0,6})$/.test(params.n)) throw new HttpError(400, { error: 'Invalid chunk index' });
  return Number(params.n);
}

function libraryFor(context) {
  return libraryOf(context.state, signedInUser(context));
}

function check(context) {
  const held = libraryFor(context).files.has(context.params.id);
  return { status: held ? 200 : 404 };
}

function putWhole(context) {
  const library = libraryFor(context);
  const hash = fileHash(context.request);
  const bytes = octets(context);
  if (sha256Hex(bytes) !== hash) throw new HttpError(400, { error: 'File does not match its hash' });
  library.files.set(context.params.id, { bytes, sha256: hash });
  library.partial.delete(context.params.id);
  return { status: 200, body: { size: bytes.length } };
}

function download(context) {
  const file = libraryFor(context).files.get(context.params.id);
  if (!file) throw new HttpError(404, { error: 'No such file' });
  return { status: 200, bytes: file.bytes };
}

/** The chunks held towards the file of this hash; a set for another hash is dropped. */
function partialSet(library, bookId, hash) {
  let set = library.partial.get(bookId);
  if (!set || set.sha256 !== hash) {
    set = { sha256: hash, chunks: new Map() };
    library.partial.set(bookId, set);
  }
  return set;
}

function chunkCheck(context) {
  const library = libraryFor(context);
  const hash = fileHash(context.request);
  const index = chunkIndex(context.params);
  const chunk = library.partial.get(context.params.id)?.sha256 === hash
    ? library.partial.get(context.params.id).chunks.get(index)
    : undefined;
  if (!chunk) throw new HttpError(404, { error: 'No such chunk' });
  return { status: 200, body: { index, size: chunk.length, sha256: sha256Hex(chunk) } };
}

function putChunk(context) {
  const library = libraryFor(context);
  const hash = fileHash(context.request);
  const index = chunkIndex(context.params);
  const bytes = octets(context);
  partialSet(library, context.params.id, hash).chunks.set(index, bytes);
  return { status: 200, body: { index, size: bytes.length } };
}

function complete(context) {
  const library = libraryFor(context);
  const hash = fileHash(context.request);
  const set = library.partial.get(context.params.id);
  if (!set || set.sha256 !== hash) throw new HttpError(409, { error: 'No chunks for this file' });
  const parts = [];
  for (let index = 0; set.chunks.has(index); index += 1) parts.push(set.chunks.get(index));
  const whole = parts.slice(0, -1).every((part) => part.length === chunkBytes);
  const bytes = Buffer.concat(parts);
  if (!whole || parts.length !== set.chunks.size || sha256Hex(bytes) !== hash) {
    // The set cannot make this file; the client's next upload starts afresh.
    library.partial.delete(context.params.id);
    throw new HttpError(409, { error: 'Chunks do not make the file' });
  }
  library.files.set(context.params.id, { bytes, sha256: hash });
  library.partial.delete(context.params.id);
  return { status: 200, body: { size: bytes.length } };
}

export const bookFileRoutes = [
  { method: 'HEAD', path: '/api/v1/books/:id/file', handle: check },
  { method: 'PUT', path: '/api/v1/books/:id/file', handle: putWhole },
  { method: 'GET', path: '/api/v1/books/:id/file', handle: download },
  { method: 'GET', path: '/api/v1/books/:id/file/chunks/:n', handle: chunkCheck },
  { method: 'PUT', path: '/api/v1/books/:id/file/chunks/:n', handle: putChunk },
  { method: 'POST', path: '/api/v1/books/:id/file/complete', handle: complete },
];

/** Test-only: what the service holds of an account's library. */
function heldLibrary({ state, query }) {
  const library = libraryOf(state, query.get('userId') ?? '');
  const files = [...library.files].map(([bookId, file]) => ({ bookId, size: file.bytes.length, sha256: file.sha256 }));
  const partial = [...library.partial].map(([bookId, set]) => ({ bookId, sha256: set.sha256, chunks: [...set.chunks.keys()] }));
  return { status: 200, body: { records: [...library.records.values()], files, partial } };
}

export const libraryControlRoutes = [{ method: 'GET', path: '/__test/library', handle: heldLibrary }];
