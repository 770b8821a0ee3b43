// A large scanned-style book in the real host: a PDF of full-page pictures,
// made here from nothing downloaded, is added through the GTK open dialog,
// drawn from its file in ranges, given an excerpt with the pointer, opened
// again from its card and exported as a package through the save dialog. Its
// bytes and SHA-256 stay the same throughout: the picked file, the host's
// copy in books/, the record, and the package's document. The page never
// reads the whole file: the book crosses the bridge only in the ranges its
// pages need. Signed in, the same book then goes to the loopback account
// service in chunks, read from the file by range and hashed by the host, and
// the service holds the very same file.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';
import { newSignedInAccount } from '../browser/account-settings-sample.mjs';
import { excerptView, phraseBox, singlePage } from '../browser/excerpt-page.mjs';
import { writeScannedPdf } from '../fixtures/scanned-pdf.mjs';
import { mouseDrag } from './harness.mjs';
import { libraryFlows, libraryHost } from './library-flows.mjs';
import { startServiceSite } from './service-site.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const added = 'Added to your bookshelf. Start reading.';
const exported = 'The book and reading work have been exported.';
const pages = 12; // about 21 MB: large enough that whole reads would show
const chunkBytes = 1_048_576; // what the sync sends a larger file in

// The host's web view must be let through to the service when it starts.
const services = await startServiceSite();

let host;
let chooser;
const library = libraryHost(
  'big-book',
  (started) => {
    ({ host, chooser } = started);
  },
  { env: services.hostEnv() },
);
// Closed after the host (its hooks were registered first), whose page may still be syncing with it.
after(() => services.close());
const { work, shelf } = library;
const { until, noticeShows, returnHome, storedBooks } = libraryFlows(() => host, { timeoutMs: 120_000 });
const run = (fn, arg) => host.execute(`return (${fn})(arguments[0]);`, [arg]);

async function throughDialog(answer, open) {
  chooser.answer(answer);
  const seen = chooser.reports().length;
  await open();
  return chooser.nextReport(seen);
}

const pageShows = (number) =>
  until(`page ${number} drawn with its text`, () =>
    host.execute(
      `const page = document.querySelector(arguments[0]);
       return document.querySelector('.reader-page-input')?.value === arguments[1] && page?.querySelector('canvas')?.width > 1
         && (page.querySelector('.textLayer')?.textContent ?? '').includes(arguments[2]);`,
      [singlePage, String(number), `Scanned page ${number} of the study`],
    ),
  );

/** What the page asked of the book file since the calls were watched: whole reads, hashes, and the ranges read. */
async function bookReads(filePath) {
  const calls = await host.calls();
  // One range a call, or several joined in one.
  const ranges = calls.flatMap((call) => {
    if (call.cmd === 'read_book_range') return [JSON.parse(call.body)];
    if (call.cmd !== 'read_book_ranges') return [];
    const { path: file, ranges: joined } = JSON.parse(call.body);
    return joined.map(([offset, length]) => ({ path: file, offset, length }));
  });
  const paths = (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => JSON.parse(call.body).path);
  assert.ok(ranges.every((range) => range.path === filePath), 'only the book file is read in ranges');
  return {
    whole: paths('plugin:fs|read_file'),
    hashed: paths('hash_book_file'),
    ranges: ranges.map(({ offset, length }) => [offset, length]),
    rangeBytes: ranges.reduce((sum, range) => sum + range.length, 0),
  };
}

const picked = path.join(shelf, 'Scans.pdf');

test('a large scanned PDF keeps its bytes and hash from import through an excerpt to its package', async () => {
  const size = writeScannedPdf(picked, pages);
  const hash = sha256(readFileSync(picked));

  await host.watchCalls();
  await host.watchNotices();
  // Counts the engine's workers, started and ended: each document has its own, which ends with it.
  await host.execute(
    `window.startedWorkers = 0;
     window.endedWorkers = 0;
     window.Worker = new Proxy(window.Worker, {
       construct(target, args) {
         const worker = new target(...args);
         if (/pdf\.worker/.test(String(args[0]))) {
           window.startedWorkers += 1;
           const terminate = worker.terminate.bind(worker);
           worker.terminate = () => {
             window.endedWorkers += 1;
             terminate();
           };
         }
         return worker;
       },
     });`,
  );
  const report = await throughDialog([`pick ${picked}`], () => host.press('.sidebar-nav button[aria-label="Add book"]'));
  assert.equal(report.outcome, 'picked');
  await host.noticeShows(added);
  await pageShows(1);

  const [book] = await storedBooks();
  assert.deepEqual([book.sha256, book.size, book.format], [hash, size, 'pdf']);
  assert.equal(book.filePath, `books/${book.id}.bin`);
  assert.equal(sha256(readFileSync(path.join(host.appData, book.filePath))), hash, "the host's copy holds the same bytes");
  let reads = await bookReads(book.filePath);
  assert.deepEqual(reads.whole, [], 'the import and the reader never read the whole file');
  assert.ok(reads.rangeBytes < size / 3, `read ${reads.rangeBytes} of ${size} bytes in ranges`);

  // An excerpt of the scan's text line, selected with the pointer.
  const box = await until('the phrase on page 1', () => run(phraseBox, { selector: singlePage, phrase: 'Scanned page 1' }));
  const middle = (box.top + box.bottom) / 2;
  await mouseDrag(host, { x: box.left + 1, y: middle }, { x: box.right - 1, y: middle });
  await until('the selection toolbar', async () => (await run(excerptView, { selector: singlePage })).selectionToolbar);
  await host.clickButton('Add Green excerpt to the mind map', '.selection-toolbar');
  await until('the card and its mark', async () => {
    const seen = await run(excerptView, { selector: singlePage });
    return seen.marks.length === 1 && seen.cards.some((card) => card.includes('Scanned page 1'));
  });

  // Opened again from its card: drawn from the same file, again in ranges.
  await returnHome();
  await host.execute(
    `const card = [...document.querySelectorAll('.book-card')].find((card) => card.textContent.includes('Scans'));
     card.querySelector('.book-open').click();`,
  );
  await pageShows(1);
  reads = await bookReads(book.filePath);
  assert.deepEqual(reads.whole, []);
  // The check and its cover share the document they opened; the first open ended with the reader; the
  // second is open, and a worker may wait for the next document.
  const workers = await host.execute('return { started: window.startedWorkers, ended: window.endedWorkers };');
  assert.ok(workers.ended >= 2 && workers.started - workers.ended <= 2 && workers.started <= 4, JSON.stringify(workers));

  // The package carries the same document.
  await returnHome();
  const saved = path.join(work, 'Exports');
  mkdirSync(saved);
  const exportReport = await throughDialog([`save ${saved}`], async () => {
    await host.clickButton('More actions for Scans');
    await host.clickButton('Export book');
  });
  assert.equal(exportReport.outcome, 'picked');
  await noticeShows(exported);
  const written = JSON.parse(readFileSync(path.join(saved, exportReport.name), 'utf8'));
  const document = Buffer.from(written.documentBase64, 'base64');
  assert.deepEqual([document.length, sha256(document), written.book.sha256], [size, hash, hash]);
  assert.ok(written.nodes.some((node) => node.quote?.includes('Scanned page 1')), 'the excerpt travels with it');
  // Written in pieces beside the place: the book crosses the bridge to the host a few megabytes at a time, never whole.
  const writes = (await host.calls()).filter((call) => call.cmd === 'plugin:fs|write_beside').map((call) => call.bytes);
  assert.ok(writes.length > 1 && Math.max(...writes) < size / 4, `the package went in writes of ${writes.join(', ')} bytes`);

  const [after] = await storedBooks();
  assert.deepEqual([after.sha256, after.size, statSync(path.join(host.appData, after.filePath)).size], [hash, size, size]);
});

test('signed in, the same book goes to the service in chunks that make its file, each read by range, the whole hashed by the host', async () => {
  const bytes = readFileSync(picked);
  const hash = sha256(bytes);
  const [book] = await storedBooks();
  const { service } = services;
  const account = await newSignedInAccount(service, { name: 'big-book' });
  await service.control('DELETE', '/__test/requests');
  // Signed in, the interface syncs the whole library at once.
  await services.openSignedIn(host, account, { watchCalls: true });
  const held = () => service.control('GET', `/__test/library?userId=${account.userId}`);
  const file = await until('the service to hold the book file', async () =>
    (await held()).files.find((one) => one.bookId === book.id));
  assert.deepEqual(file, { bookId: book.id, size: bytes.length, sha256: hash });
  const { records, partial } = await held();
  const record = records.find((one) => one.type === 'book' && one.id === book.id);
  assert.deepEqual([record.data.sha256, record.data.size, book.sha256], [hash, bytes.length, hash]);
  assert.deepEqual(partial, [], 'no chunks are left over');

  // The chunks, one by one in order, each checked first and told the whole file's hash.
  const chunks = Array.from({ length: Math.ceil(bytes.length / chunkBytes) }, (_, n) => [
    n * chunkBytes,
    Math.min(chunkBytes, bytes.length - n * chunkBytes),
  ]);
  assert.ok(chunks.length > 1);
  const fileRoute = `/api/v1/books/${book.id}/file`;
  const { requests } = await service.control('GET', '/__test/requests');
  const sent = requests
    .filter((request) => request.path.startsWith(fileRoute))
    .map((request) => ({
      call: `${request.method} ${request.path.slice(fileRoute.length)}`,
      hash: request.contentSha256,
      bytes: request.body?.bytes ?? 0,
    }));
  const upload = [
    { call: 'HEAD ', hash: null, bytes: 0 },
    ...chunks.flatMap(([, length], n) => [
      { call: `GET /chunks/${n}`, hash, bytes: 0 },
      { call: `PUT /chunks/${n}`, hash, bytes: length },
    ]),
    { call: 'POST /complete', hash, bytes: 0 },
  ];
  assert.deepEqual(sent.slice(0, upload.length), upload);
  // A later run only asks whether the service holds it.
  assert.ok(sent.slice(upload.length).every((request) => request.call === 'HEAD '), JSON.stringify(sent.slice(upload.length)));

  // What the service joined is the file, byte for byte.
  const download = await fetch(`${service.origin}${fileRoute}`, { headers: { authorization: `Bearer ${JSON.parse(account.session).token}` } });
  assert.equal(download.status, 200);
  assert.ok(Buffer.from(await download.arrayBuffer()).equals(bytes), 'the joined chunks are the file');

  // The page read each chunk once, by its range, and left the hash to the host.
  // The library's top PDF also has its page read ahead for its first open,
  // by the engine in ranges of its own, beside the upload.
  const reads = await bookReads(book.filePath);
  assert.deepEqual(reads.whole, []);
  assert.deepEqual(reads.hashed, [book.filePath]);
  const isChunk = ([offset, length]) => chunks.some(([at, size]) => at === offset && size === length);
  assert.deepEqual(reads.ranges.filter(isChunk), chunks);
  const engineBytes = reads.ranges.filter((range) => !isChunk(range)).reduce((sum, [, length]) => sum + length, 0);
  assert.ok(engineBytes < bytes.length / 3, `the engine read ${engineBytes} of ${bytes.length} bytes besides the chunks`);
});
