// A device inside the host (the real native store through its harness, book
// files on disk) and a plain browser's, on one account of the loopback
// service stand-in: edits and deletions converge, the host's book file goes
// up in chunks and a cloud book comes down into books/ and goes again with it.
import { describe, expect, it } from 'vitest';
import type { AccountService } from '../../e2e/standins/account-service.mjs';
import { commitNewBook, commitNodeEdit, deleteBookWithTombstone } from '../store/changeLog';
import { storeCliPath } from '../store/contract/nativeStoreHost';
import { clockNow } from '../store/serverClock';
import { getBook, listBooks, listNodes, listSyncRecords } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { letGoOfBytes } from '../core/letGoOfBytes';
import { sha256Hex } from '../core/sha256';
import { withSyncDevices, type Account, type Device } from './testing/syncDevices';
import { pdfBytes, testBook, testNode } from './testing/libraryFixtures';

let service: AccountService;
let account: Account;
let host: Device;
let browser: Device;

async function libraryView() {
  const books = await listBooks();
  return {
    books: books.map(({ bytes: _bytes, hasContent: _held, filePath: _path, updatedAt: _stamp, ...book }) => book).sort((a, b) => a.id.localeCompare(b.id)),
    nodes: (await Promise.all(books.map((book) => listNodes(book.id)))).flat().sort((a, b) => a.id.localeCompare(b.id)),
    pending: (await listSyncRecords()).filter((record) => record.pending).length,
  };
}

async function addBook(device: Device, bytes: ArrayBuffer) {
  const book = testBook({ bytes, size: bytes.byteLength, sha256: await sha256Hex(bytes), updatedAt: clockNow(account.userId) });
  const root = testNode(book.id, { updatedAt: clockNow(account.userId) });
  const nodes = [root, testNode(book.id, { parentId: root.id, updatedAt: clockNow(account.userId) }), testNode(book.id, { parentId: root.id, order: 1, updatedAt: clockNow(account.userId) })];
  await device.run(() => commitNewBook(book, nodes, account.userId));
  return { book, nodes };
}

const bookFilesOf = (id: string) => host.native!.bookFiles().filter((path) => path.startsWith(`books/${id}-`));

describe.skipIf(!storeCliPath)('a device inside the host and one in a browser', () => {
  withSyncDevices(
    ['host', 'browser'],
    (world) => {
      ({ service, account } = world);
      [host, browser] = world.devices as [Device, Device];
    },
    { native: ['host'] },
  );

  it('converge, with the host book file uploaded in chunks and edits and deletions from the browser', async () => {
    const bytes = pdfBytes(1_048_576 * 2 + 3, 5);
    const { book, nodes } = await addBook(host, bytes.slice(0));
    const filePath = (await host.run(() => getBook(book.id)))?.filePath;
    expect(filePath).toMatch(/^books\//);
    // The page lets go of an import's bytes once its book closes: the upload reads the book file.
    letGoOfBytes(book.bytes);
    host.hostCalls.length = 0;
    await host.run((client) => client.sync());
    expect((await service.control<{ files: unknown[] }>('GET', `/__test/library?userId=${account.userId}`)).files).toEqual([
      { bookId: book.id, size: bytes.byteLength, sha256: book.sha256 },
    ]);
    // The host hashed the file and the page read it one chunk at a time, never whole.
    const fileCalls = host.hostCalls.filter((call) => !call.cmd.startsWith('local_storage'));
    expect(fileCalls).toEqual([
      { cmd: 'hash_book_file', payload: { path: filePath } },
      { cmd: 'read_book_range', payload: { path: filePath, offset: 0, length: 1_048_576 } },
      { cmd: 'read_book_range', payload: { path: filePath, offset: 1_048_576, length: 1_048_576 } },
      { cmd: 'read_book_range', payload: { path: filePath, offset: 2_097_152, length: 3 } },
    ]);

    await browser.run((client) => client.sync());
    await browser.run(async () => {
      const before = (await listNodes(book.id)) as MapNode[];
      const stamp = clockNow(account.userId);
      const after = before.filter((node) => node.id !== nodes[2]!.id).map((node) => (node.id === nodes[1]!.id ? { ...node, title: 'from the browser', updatedAt: stamp } : node));
      await commitNodeEdit(before, after, account.userId);
    });
    await browser.run((client) => client.sync());
    await host.run((client) => client.sync());

    const [inHost, inBrowser] = [await host.run(libraryView), await browser.run(libraryView)];
    expect(inHost).toEqual(inBrowser);
    expect(inHost.pending).toBe(0);
    expect(inHost.nodes.map((node) => node.title).sort()).toEqual(['Card', 'from the browser']);
  });

  it('downloads a cloud book into books/ under its id and removes that file when the book is deleted elsewhere', async () => {
    const bytes = pdfBytes(40_000, 9);
    const { book } = await addBook(browser, bytes);
    await browser.run((client) => client.sync());
    await host.run((client) => client.sync());
    expect((await host.run(() => getBook(book.id)))?.filePath ?? null).toBeNull();

    const downloaded: Book = await host.run((client) => client.downloadBook(book.id));
    const [file] = bookFilesOf(book.id);
    expect(file).toMatch(new RegExp(`^books/${book.id}-[0-9a-f-]{36}\\.bin$`));
    expect(downloaded.filePath).toBe(file);
    expect(Buffer.from(host.native!.readBytes(file!)).equals(Buffer.from(bytes))).toBe(true);

    await browser.run(() => deleteBookWithTombstone(book.id, account.userId));
    await browser.run((client) => client.sync());
    await host.run((client) => client.sync());
    expect(await host.run(() => getBook(book.id))).toBeUndefined();
    expect(bookFilesOf(book.id)).toEqual([]);
  });
});
