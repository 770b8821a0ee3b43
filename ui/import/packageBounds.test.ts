// A map at its bound leaves the library as a package and comes back whole,
// card by card, through the import and the batched commit of a new book, over
// the browser store (fake IndexedDB) and the native store (its harness, when
// TERVALON_STORE_CLI is set); so do large pictures, covers and cards, which no
// bound holds (one too large to sync stays on its device). One card past the
// bound, the export refuses first, and the import refuses the same map with
// the same words.
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { maxMapCards, maxRecordCharacters } from '../store/mapBounds';
import { cardsPerCommit, commitNewBook } from '../store/changeLog';
import { installNativeStoreHost, storeCliPath, type NativeStoreHost } from '../store/contract/nativeStoreHost';
import { nodeForStorage } from '../store/sanitise';
import { listBooks, listNodes } from '../store/storeClient';
import type { Book, MapNode } from '../store/types';
import { exportBookPackage } from './bookPackageExport';
import { importBookPackage } from './bookPackageImport';
import { sha256Hex } from '../core/sha256';
import { bytesToBase64 } from './encodings';
import { makeRealDocuments } from './testing/realDocuments';

vi.mock('../core/sha256', async (importOriginal) =>
  (await import('./testing/nodeRealm')).withNodeRealmHash(await importOriginal()),
);

const bookId = 'b0000000-0000-4000-8000-000000000051';
let pdf: ArrayBuffer;
let pdfSha: string;

beforeAll(async () => {
  pdf = makeRealDocuments('pdf').bytes('usrguide.pdf');
  pdfSha = await sha256Hex(pdf);
}, 120_000);

function book(extra: Partial<Book> = {}): Book {
  return {
    id: bookId,
    title: 'usrguide',
    filename: 'usrguide.pdf',
    format: 'pdf',
    sha256: pdfSha,
    size: pdf.byteLength,
    bytes: pdf,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
    ...extra,
  };
}

const stamp = { bookId, createdAt: 1_700_000_000_100, updatedAt: 1_700_000_000_200 };
const root: MapNode = { id: 'root', parentId: null, order: 0, title: 'usrguide', ...stamp };
const card = (n: number, parentId = 'root', extra: Partial<MapNode> = {}): MapNode => ({
  id: `card-${n}`,
  parentId,
  order: n,
  title: `Card ${n}`,
  ...stamp,
  ...extra,
});

/** A picture of exactly `bytes` bytes, as a JPEG data URL. */
function picture(bytes: number, seed = 0): string {
  const content = Buffer.alloc(bytes, seed % 251);
  content[0] = 0xff;
  content[1] = 0xd8;
  return `data:image/jpeg;base64,${content.toString('base64')}`;
}

/** A card whose record, as stored, is exactly `length` characters. */
function cardOfLength(length: number): MapNode {
  const base = card(1, 'root', { note: 'x' });
  const over = JSON.stringify(nodeForStorage(base)).length - 1;
  return { ...base, note: 'x'.repeat(length - over) };
}

// 20,000 cards under the book's own: branches of up to 50 cards, some nested.
const manyCards = (count: number) =>
  Array.from({ length: count }, (_, n) => card(n, n % 50 === 0 || n < 50 ? 'root' : `card-${n - (n % 50)}`, n % 7 === 0 ? { note: `Note ${n}`, tags: ['t'] } : {}));

// Each case makes its book and map when it runs: the document is read before.
type Case = [name: string, make: () => [Book, MapNode[]]];

/** Pictures of this many bytes are taken like any other. */
const largePicture = 4 * 1_048_576 + 1;

const atBounds: Case[] = [
  ['20,000 cards', () => [book(), [root, ...manyCards(maxMapCards)]]],
  ['a chain of 20,000 cards', () => [book(), [root, ...Array.from({ length: maxMapCards }, (_, n) => card(n, n === 0 ? 'root' : `card-${n - 1}`))]]],
  ['200 pictures', () => [book(), [root, ...Array.from({ length: 200 }, (_, n) => card(n, 'root', { image: picture(20_000, n) }))]]],
  ['a 12,000-character quote', () => [book(), [root, card(1, 'root', { quote: 'q'.repeat(12_000), title: 'q'.repeat(84) + '…' })]]],
  ['a picture of 4 MiB and a byte', () => [book(), [root, card(1, 'root', { image: picture(largePicture) })]]],
  ['a card of 1,500,001 characters', () => [book(), [root, cardOfLength(maxRecordCharacters + 1)]]],
  ['a cover of 4 MiB and a byte', () => [book({ cover: picture(largePicture) }), [root]]],
  ['a title of 1,500,000 characters', () => [book({ title: 't'.repeat(maxRecordCharacters) }), [root]]],
];

const pastBounds: [...Case, message: string][] = [
  ['20,001 cards', () => [book(), [root, ...manyCards(maxMapCards + 1)]], "This book's map has more than 20,000 cards."],
];

/** The package the export would write, written without its checks. */
function packageWithoutChecks(source: Book, nodes: MapNode[]): ArrayBuffer {
  const { id: _id, bytes, filePath: _path, ...described } = source;
  const text = JSON.stringify({ format: 'tervalon-book', version: 1, book: described, documentBase64: bytesToBase64(bytes), nodes: nodes.map(nodeForStorage) });
  return new TextEncoder().encode(text).buffer as ArrayBuffer;
}

/** The stored map in the exported map's order, with the exported ids back in place. */
async function storedAsExported(imported: { book: Book; nodes: MapNode[] }, exported: MapNode[]): Promise<MapNode[]> {
  const oldIds = new Map(imported.nodes.map((node, index) => [node.id, exported[index]!.id]));
  const byId = new Map((await listNodes(imported.book.id)).map((node) => [node.id, node]));
  return imported.nodes.map((node) => {
    const stored = byId.get(node.id)!;
    const back: MapNode = { ...stored, id: oldIds.get(stored.id)!, bookId, parentId: stored.parentId === null ? null : oldIds.get(stored.parentId)! };
    if (stored.links) back.links = stored.links.map((link) => oldIds.get(link)!);
    return back;
  });
}

const backends: [string, () => (() => Promise<void>) | undefined][] = [
  ['the browser store', () => undefined],
  [
    'the native store',
    () => {
      const host: NativeStoreHost = installNativeStoreHost();
      return () => host.uninstall();
    },
  ],
];

describe.each(backends.filter(([name]) => name === 'the browser store' || storeCliPath))('a map at its bounds, through %s', (_, install) => {
  let uninstall: (() => Promise<void>) | undefined;
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
    uninstall = install();
  });
  afterEach(async () => {
    await uninstall?.();
  });

  it.each(atBounds)('exports and imports %s, stored card by card as it was', async (_case, make) => {
    const [source, nodes] = make();
    const bytes = await exportBookPackage(source, nodes).arrayBuffer();
    const imported = await importBookPackage(bytes);
    const progress: [number, number][] = [];
    await commitNewBook(imported.book, imported.nodes, undefined, (stored, total) => progress.push([stored, total]));

    const [stored] = await listBooks();
    expect([stored!.title, stored!.cover, stored!.sha256]).toEqual([source.title, source.cover, pdfSha]);
    expect(await storedAsExported(imported, nodes)).toEqual(nodes.map(nodeForStorage));
    // A map of more than one batch goes in one transaction per batch, counted up to its last card.
    if (nodes.length > cardsPerCommit) {
      expect(progress).toHaveLength(Math.ceil(nodes.length / cardsPerCommit));
      expect(progress.at(-1)).toEqual([nodes.length, nodes.length]);
    }
    expect(progress.map(([count]) => count)).toEqual([...progress.map(([count]) => count)].sort((a, b) => a - b));
  }, 180_000);
});

describe('a map past its bound', () => {
  it.each(pastBounds)('%s: the export refuses it, and the import with the same words', async (_case, make, message) => {
    const [source, nodes] = make();
    expect(() => exportBookPackage(source, nodes)).toThrow(message);
    await expect(importBookPackage(packageWithoutChecks(source, nodes))).rejects.toThrow(message);
  }, 60_000);
});
