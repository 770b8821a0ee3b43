// The library store in the real host: local_storage calls from the page reach
// tervalon.sqlite in the application data directory and come back unchanged.
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { startHost } from './harness.mjs';

let host;
const store = (action, args) => host.invoke('local_storage', { action, args });

before(async () => {
  host = await startHost();
  await host.waitForPage();
});

after(async () => {
  // Let the app end before its temporary folders go.
  await host?.closeWindow();
  await host?.stop();
});

test('put, get, list, commit and deleteBook round-trip from the page', async () => {
  const session = { key: 'account-session', value: { userId: 'u', token: 'tëst ✓' } };
  assert.deepEqual(await store('put', { table: 'meta', values: [session] }), { ok: true, value: null });
  assert.deepEqual(await store('get', { table: 'meta', id: 'account-session' }), { ok: true, value: session });

  const book = { id: 'book-1', title: 'Kniha', format: 'pdf', size: 10, updatedAt: 5 };
  const node = { id: 'node-1', bookId: 'book-1', parentId: null, title: 'root', order: 0 };
  const record = { type: 'node', id: 'node-1', bookId: 'book-1', updatedAt: 5, changeId: 'c', pending: true, deleted: false, data: node };
  assert.deepEqual(await store('commit', { book, nodes: [node], removedIds: [], records: [record] }), { ok: true, value: null });
  assert.deepEqual(await store('list', { table: 'nodes', bookId: 'book-1' }), { ok: true, value: [node] });
  assert.deepEqual(await store('get', { table: 'books', id: 'book-1' }), { ok: true, value: book });

  const tombstone = { type: 'book', id: 'book-1', bookId: 'book-1', updatedAt: 9, changeId: 't', pending: true, deleted: true, data: null };
  assert.deepEqual(await store('deleteBook', { id: 'book-1', tombstone }), { ok: true, value: null });
  assert.deepEqual(await store('list', { table: 'books' }), { ok: true, value: [] });
  assert.deepEqual(await store('list', { table: 'nodes' }), { ok: true, value: [] });
  const buried = await store('get', { table: 'syncRecords', id: 'node:node-1' });
  assert.deepEqual(buried, { ok: true, value: { ...record, data: null, deleted: true, pending: false, updatedAt: 9, changeId: 't' } });

  const database = path.join(host.appData, 'tervalon.sqlite');
  assert.equal((await stat(host.appData)).mode & 0o777, 0o700);
  assert.equal((await stat(database)).mode & 0o777, 0o600);
});

test('store errors and argument errors reject the call with their text', async () => {
  assert.deepEqual(await store('get', { table: 'Books', id: 'x' }), { ok: false, error: 'Unknown storage table' });
  assert.deepEqual(await store('commit', { nodes: [], removedIds: [1], records: [], expectedOwner: '' }), {
    ok: false,
    error: 'Local library account changed before saving',
  });
  assert.deepEqual(await host.invoke('local_storage', { args: {} }), {
    ok: false,
    error: 'invalid args `action` for command `local_storage`: command local_storage missing required key action',
  });
});
