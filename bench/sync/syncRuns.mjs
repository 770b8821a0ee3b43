// What the sync benchmarks share: the reader's account at the loopback
// service, the page functions that fill a library and time one sync, and the
// summary of the requests a sync made.

export async function signedInAccount(service) {
  const email = 'bench@example.com';
  const password = 'correct horse battery';
  const { userId } = await service.control('POST', '/__test/users', { email, password });
  const response = await fetch(`${service.origin}/api/v1/auth/email/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  return { userId, token: (await response.json()).token };
}

/** Runs in the page: books `from` to `to` - 1, each with its file and its cards, committed as an import does. */
export async function fillBooks({ userId, from, to, cardsPerBook, fileBytes }) {
  const sync = window.tervalonSync;
  for (let b = from; b < to; b += 1) {
    const bytes = new Uint8Array(fileBytes);
    bytes.set(new TextEncoder().encode('%PDF-1.7\n'));
    bytes[fileBytes - 1] = b % 251;
    bytes[fileBytes - 2] = Math.floor(b / 251);
    const id = crypto.randomUUID();
    const now = Date.now();
    const book = {
      id, title: `Book ${b}`, filename: `book-${b}.pdf`, format: 'pdf', cover: '', sha256: await sync.sha256Hex(bytes.buffer),
      size: fileBytes, bytes: bytes.buffer, createdAt: now, updatedAt: now, position: String(1 + (b % 40)), progress: 0.1,
    };
    const root = { id: crypto.randomUUID(), bookId: id, parentId: null, order: 0, title: book.title, createdAt: now, updatedAt: now };
    const cards = [root];
    for (let c = 1; c < cardsPerBook; c += 1) {
      cards.push({
        id: crypto.randomUUID(), bookId: id, parentId: root.id, order: c, title: `Excerpt ${c}`,
        quote: 'A passage of the book, as a reader would select it on a page. '.repeat(3),
        locator: { kind: 'pdf', page: c, rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.02 }] },
        color: 'yellow', createdAt: now, updatedAt: now,
      });
    }
    await sync.commitNewBook(book, cards, userId);
  }
  return (await sync.listSyncRecords()).length;
}

/**
 * Runs in the page: counts the IndexedDB requests the page makes from now on,
 * by kind, in `window.tervalonIdbRequests` (a count the machine's load does
 * not change, unlike the time they take).
 */
export function countIndexedDbRequests() {
  const counts = {};
  window.tervalonIdbRequests = counts;
  if (window.tervalonIdbCounting) return true;
  window.tervalonIdbCounting = true;
  for (const [prototype, kind] of [[IDBObjectStore.prototype, 'store'], [IDBIndex.prototype, 'index']]) {
    for (const method of ['get', 'getAll', 'getAllKeys', 'getKey', 'count', 'put', 'add', 'delete', 'clear', 'openCursor', 'openKeyCursor']) {
      const original = prototype[method];
      if (typeof original !== 'function') continue;
      prototype[method] = function counted(...args) {
        const name = `${kind}.${method}`;
        window.tervalonIdbRequests[name] = (window.tervalonIdbRequests[name] ?? 0) + 1;
        return original.apply(this, args);
      };
    }
  }
  return true;
}

/**
 * Runs in the page: starts one whole-library sync with a new client and
 * leaves its outcome in `window.tervalonSyncRun` (the host's driver cannot
 * wait minutes for one script).
 */
export function startSync({ origin, token, userId }) {
  const run = { done: false };
  window.tervalonSyncRun = run;
  const client = window.tervalonSync.createCloudSyncClient({ baseUrl: origin, token, userId });
  const started = performance.now();
  client.sync().then(
    async () => {
      run.ms = performance.now() - started;
      if (window.tervalonIdbRequests) run.storeRequests = { ...window.tervalonIdbRequests };
      run.pending = (await window.tervalonSync.listSyncRecords()).filter((record) => record.pending).length;
      run.done = true;
    },
    (error) => {
      run.error = String(error?.stack ?? error);
      run.done = true;
    },
  );
  return Promise.resolve(true);
}

export function requestSummary(requests) {
  const families = {};
  for (const { method, path } of requests) {
    const family = `${method} ${path.replace(/\/books\/[^/]+\//, '/books/<id>/').replace(/\/chunks\/\d+/, '/chunks/<n>').replace(/\?.*$/, '')}`;
    families[family] = (families[family] ?? 0) + 1;
  }
  return families;
}

export function report(run, result, requests, books, storeRequests) {
  if (result.error) console.log(`${run} failed after ${requests.length} requests: ${result.error}`);
  else console.log(`${run}: ${(result.ms / 1000).toFixed(2)} s, ${requests.length} requests (${(requests.length / books).toFixed(2)} per book), ${result.pending} records left pending`);
  for (const [family, count] of Object.entries(requestSummary(requests))) console.log(`  ${family}: ${count}`);
  if (storeRequests) {
    const total = Object.values(storeRequests).reduce((sum, count) => sum + count, 0);
    const kinds = Object.entries(storeRequests).map(([kind, count]) => `${kind} ${count}`).join(', ');
    console.log(`  IndexedDB requests: ${total} (${kinds})`);
  }
  if (result.error) throw new Error(`${run} failed`);
}

/**
 * Another device's book of `cards` cards (its own card at the root among
 * them), sent to the service in push form and in the batches a push makes.
 */
export async function sendBookElsewhere(service, token, cards) {
  const bookId = crypto.randomUUID();
  const now = Date.now();
  const stamp = (n) => ({ updatedAt: now + n, changeId: crypto.randomUUID(), deleted: false });
  const book = {
    type: 'book', id: bookId, bookId, ...stamp(0),
    data: { title: 'A map from elsewhere', filename: 'elsewhere.pdf', format: 'pdf', cover: '', sha256: '', size: 0, createdAt: now, updatedAt: now },
  };
  const rootId = crypto.randomUUID();
  const records = [book];
  const parents = [rootId];
  for (let n = 0; n < cards; n += 1) {
    const id = n === 0 ? rootId : crypto.randomUUID();
    // Forty topics under the root; every further card under one of them, or under a card below one.
    const parentId = n === 0 ? null : n <= 40 ? rootId : parents[1 + ((n * 7) % (parents.length - 1))];
    if (n > 0 && n <= 2_000) parents.push(id);
    const card = {
      id, bookId, parentId, order: n, title: n === 0 ? book.data.title : `Excerpt ${n}`, createdAt: now, updatedAt: now + n,
      ...(n === 0 ? {} : {
        quote: 'A passage of the book, as a reader would select it on a page. '.repeat(3),
        locator: { kind: 'pdf', page: 1 + (n % 300), rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.02 }] },
        color: 'yellow',
      }),
    };
    records.push({ type: 'node', id, bookId, data: card, ...stamp(n) });
  }
  for (let first = 0; first < records.length; first += 100) {
    const response = await fetch(`${service.origin}/api/v1/sync`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify({ records: records.slice(first, first + 100) }),
    });
    if (!response.ok) throw new Error(`the other device's push failed (${response.status})`);
  }
  return bookId;
}

/**
 * Runs in the page: starts one whole-library sync with a new client, with a
 * heartbeat that notes the longest stretch the page could not run it (the
 * longest freeze), and leaves the outcome in `window.tervalonSyncRun`.
 */
export function startPullWatched({ origin, token, userId, bookId }) {
  const run = { done: false, longestFreeze: 0 };
  window.tervalonSyncRun = run;
  let last = performance.now();
  let beating = true;
  const beat = () => {
    const now = performance.now();
    run.longestFreeze = Math.max(run.longestFreeze, now - last);
    last = now;
    if (beating) setTimeout(beat, 10);
  };
  setTimeout(beat, 10);
  const client = window.tervalonSync.createCloudSyncClient({ baseUrl: origin, token, userId, recordTimeoutMs: 120_000 });
  const started = performance.now();
  const finish = async (error) => {
    run.ms = performance.now() - started;
    beating = false;
    if (error) run.error = String(error?.stack ?? error);
    else run.cards = (await window.tervalonSync.listSyncRecords()).filter((record) => record.type === 'node' && record.bookId === bookId).length;
    run.done = true;
  };
  client.sync().then(() => finish(), finish);
  return Promise.resolve(true);
}

export function reportPull(result, cards) {
  if (result.error) throw new Error(`the pull failed: ${result.error}`);
  console.log(`pull of ${cards} cards: ${(result.ms / 1000).toFixed(2)} s, ${result.cards} cards stored, longest freeze ${Math.round(result.longestFreeze)} ms`);
}
