// @vitest-environment node
// The book package: what export writes, what import takes back under new
// identities, and the checks that refuse a bad package with their message.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { Book, MapNode } from '../store/types';
import { exportBookPackage } from './bookPackageExport';
import { importBookPackage } from './bookPackageImport';
import { sha256Hex } from '../core/sha256';
import { bytesToBase64 } from './encodings';
import { makeRealDocuments, type RealDocuments } from './testing/realDocuments';

vi.mock('../core/sha256', async (importOriginal) =>
  (await import('./testing/nodeRealm')).withNodeRealmHash(await importOriginal()),
);

const COVER = 'data:image/jpeg;base64,/9j/4AAQ';
const CROP = 'data:image/jpeg;base64,/9j/crop';

let documents: RealDocuments;
let pdf: ArrayBuffer;
let pdfSha: string;

beforeAll(async () => {
  documents = makeRealDocuments();
  pdf = documents.bytes('usrguide.pdf');
  pdfSha = await sha256Hex(pdf);
}, 120_000);

function libraryBook(extra: Partial<Book> = {}): Book {
  return {
    id: 'b0000000-0000-4000-8000-000000000001',
    title: 'usrguide',
    filename: 'usrguide.pdf',
    format: 'pdf',
    cover: COVER,
    sha256: pdfSha,
    size: pdf.byteLength,
    bytes: pdf,
    filePath: 'books/b0000000-0000-4000-8000-000000000001.bin',
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_100_000,
    position: '12',
    progress: 0.25,
    ...extra,
  };
}

const bookId = 'b0000000-0000-4000-8000-000000000001';
/** A main root, a text excerpt and an image excerpt beside a topic, and a link between them. */
function mapNodes(): MapNode[] {
  const stamp = { bookId, createdAt: 1_700_000_000_500, updatedAt: 1_700_000_000_900 };
  return [
    { id: 'root', parentId: null, order: 0, title: 'usrguide', ...stamp },
    {
      id: 'text',
      parentId: 'root',
      order: 0,
      title: 'LaTeX for authors',
      quote: 'LaTeX for authors — current version',
      locator: { kind: 'pdf', page: 1, rects: [{ x: 0.1, y: 0.2, width: 0.5, height: 0.03 }] },
      color: 'green',
      highlightStyle: 'underline',
      tags: ['intro'],
      links: ['image', 'gone'],
      note: 'first line',
      position: { x: 300, y: 40 },
      ...stamp,
    },
    {
      id: 'image',
      parentId: 'root',
      order: 1,
      title: 'Figure',
      image: CROP,
      locator: { kind: 'pdf', page: 2, rects: [{ x: 0.2, y: 0.3, width: 0.4, height: 0.2 }] },
      color: 'blue',
      collapsed: true,
      ...stamp,
    },
    { id: 'loose', parentId: null, order: 1, independent: true, title: 'Loose topic', sourceColor: 'red', sourceStyle: 'fill', ...stamp },
  ];
}

async function packageText(book: Book, nodes: MapNode[]): Promise<string> {
  return exportBookPackage(book, nodes).text();
}

const encode = (value: unknown): ArrayBuffer => new TextEncoder().encode(JSON.stringify(value)).buffer as ArrayBuffer;

describe('exporting a book', () => {
  it('writes one compact JSON text with the members in order, no ids of the library and no layout', async () => {
    const file = exportBookPackage(libraryBook(), mapNodes());
    expect(file.type).toBe('application/vnd.tervalon+json');
    const text = await file.text();
    expect(text).not.toContain('\n');
    const written = JSON.parse(text);
    expect(Object.keys(written)).toEqual(['format', 'version', 'book', 'documentBase64', 'nodes']);
    expect(written.format).toBe('tervalon-book');
    expect(written.version).toBe(1);
    expect(Object.keys(written.book)).toEqual([
      'title', 'filename', 'format', 'cover', 'sha256', 'size', 'createdAt', 'updatedAt', 'position', 'progress',
    ]);
    expect(written.documentBase64).toBe(Buffer.from(pdf).toString('base64'));
    expect(written.nodes.map((node: MapNode) => node.id)).toEqual(['root', 'text', 'image', 'loose']);
    expect(written.nodes[1]).not.toHaveProperty('position');
    expect(written.nodes[1].links).toEqual(['image', 'gone']);
  });

  it('leaves out what the book lacks, and the book without its document fails', async () => {
    const bare = libraryBook({ cover: undefined, position: null, progress: undefined });
    const written = JSON.parse(await packageText(bare, mapNodes()));
    expect(Object.keys(written.book)).toEqual(['title', 'filename', 'format', 'sha256', 'size', 'createdAt', 'updatedAt']);
    const restored = await importBookPackage(encode(written));
    expect(restored.book).not.toHaveProperty('cover');
    expect(restored.book).not.toHaveProperty('position');
    expect(restored.book).not.toHaveProperty('progress');

    expect(() => exportBookPackage(libraryBook({ bytes: new ArrayBuffer(0) }), [])).toThrow(
      'The source document is not available on this device.',
    );
  });
});

describe('importing a package', () => {
  it('round-trips the book, its document and its map under new identities', async () => {
    const text = await packageText(libraryBook(), mapNodes());
    const before = Date.now();
    const { book, nodes } = await importBookPackage(new TextEncoder().encode(text).buffer as ArrayBuffer);

    expect(book.id).not.toBe(bookId);
    expect(book).toMatchObject({
      title: 'usrguide', filename: 'usrguide.pdf', format: 'pdf', cover: COVER, sha256: pdfSha, position: '12', progress: 0.25,
      size: pdf.byteLength,
    });
    expect(book).not.toHaveProperty('filePath');
    expect(book.createdAt).toBeGreaterThanOrEqual(before);
    expect(book.updatedAt).toBe(book.createdAt);
    expect(await sha256Hex(book.bytes)).toBe(pdfSha);

    const original = mapNodes();
    const newIds = new Map(original.map((node, index) => [node.id, nodes[index]!.id]));
    expect(new Set([...newIds.values(), book.id]).size).toBe(5);
    for (const [index, node] of nodes.entries()) {
      const { position: _layout, ...stored } = original[index]!;
      expect(newIds.has(node.id)).toBe(false);
      expect(node).toEqual({
        ...stored,
        id: newIds.get(stored.id),
        bookId: book.id,
        parentId: stored.parentId === null ? null : newIds.get(stored.parentId),
        ...(stored.links ? { links: [newIds.get('image')] } : {}),
      });
    }
  });

  it('keeps a root whose parent is the empty text as a root, and imports without a checksum', async () => {
    const written = JSON.parse(await packageText(libraryBook({ sha256: '' }), mapNodes()));
    written.nodes[0].parentId = '';
    const { book, nodes } = await importBookPackage(encode(written));
    expect(nodes[0]!.parentId).toBeNull();
    expect(nodes[1]!.parentId).toBe(nodes[0]!.id);
    expect(book.sha256).toBe('');
  });
});

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- a package as parsed JSON, changed freely
type Mutation = (written: Record<string, any>) => unknown;

const bad = {
  file: 'Invalid .tervalon file.',
  unsupported: 'Unsupported .tervalon file.',
  metadata: 'Invalid book metadata.',
  data: 'Invalid source document data.',
  format: 'Source document does not match its format.',
  checksum: 'Source document does not match its checksum.',
  map: 'Invalid mind map.',
  structure: 'Invalid mind map structure.',
  cycle: 'Mind map contains a cycle.',
};

describe('a package that fails a check', () => {
  // Each case changes a good package, or is the whole text of one.
  const cases: [string, Mutation | string, string][] = [
    ['text that is not JSON', '{"format":', bad.file],
    ['a top-level list', '[]', bad.unsupported],
    ['another format', (w) => (w.format = 'other-book'), bad.unsupported],
    ['version as the text "1"', (w) => (w.version = '1'), bad.unsupported],
    ['a book of 0', (w) => (w.book = 0), bad.unsupported],
    ['nodes that are no list', (w) => (w.nodes = {}), bad.unsupported],
    ['a document that is no text', (w) => (w.documentBase64 = 12), bad.unsupported],
    ['a book that is a text', (w) => (w.book = 'usrguide'), bad.metadata],
    ['a numeric title', (w) => (w.book.title = 7), bad.metadata],
    ['a format of "txt"', (w) => (w.book.format = 'txt'), bad.metadata],
    ['a document that is no base64', (w) => (w.documentBase64 = 'not base64!'), bad.data],
    ['an EPUB declared as a PDF', (w) => (w.documentBase64 = bytesToBase64(documents.bytes('debian-reference.epub'))), bad.format],
    ['the right digest in upper case', (w) => (w.book.sha256 = w.book.sha256.toUpperCase()), bad.checksum],
    ['no nodes', (w) => (w.nodes = []), bad.map],
    ['a node that is no object', (w) => w.nodes.push('card'), bad.map],
    ['a node without parentId', (w) => delete w.nodes[1].parentId, bad.map],
    ['a node whose id is a number', (w) => (w.nodes[1].id = 5), bad.map],
    ['links that are no list', (w) => (w.nodes[1].links = 'image'), bad.map],
    ['two nodes with one id', (w) => (w.nodes[2].id = 'text'), bad.structure],
    ['two main roots', (w) => (w.nodes[3].independent = false), bad.structure],
    ['a second root with parentId ""', (w) => (w.nodes[2].parentId = ''), bad.structure],
    ['no root', (w) => (w.nodes = w.nodes.slice(1)), bad.structure],
    ['a parent that is not in the package', (w) => (w.nodes[2].parentId = 'elsewhere'), bad.structure],
    ['a node that is its own parent', (w) => (w.nodes[2].parentId = 'image'), bad.cycle],
    ['two nodes that are each other\'s parent', (w) => { w.nodes[1].parentId = 'image'; w.nodes[2].parentId = 'text'; }, bad.cycle],
    ['a cycle and no root', (w) => { w.nodes = [{ id: 'a', title: 'a', parentId: 'a' }]; }, bad.structure],
  ];

  it.each(cases)('%s', async (_case, change, message) => {
    let bytes: ArrayBuffer;
    if (typeof change === 'string') bytes = new TextEncoder().encode(change).buffer as ArrayBuffer;
    else {
      const written = JSON.parse(await packageText(libraryBook(), mapNodes()));
      change(written);
      bytes = encode(written);
    }
    await expect(importBookPackage(bytes)).rejects.toThrow(message);
  });

  it('passes when its only roots are independent, and with a byte-order mark', async () => {
    const written = JSON.parse(await packageText(libraryBook(), mapNodes()));
    written.nodes[0].independent = true;
    const text = '\uFEFF' + JSON.stringify(written);
    const { nodes } = await importBookPackage(new TextEncoder().encode(text).buffer as ArrayBuffer);
    expect(nodes.filter((node) => node.parentId === null)).toHaveLength(2);
  });
});

const tooLarge = 'This .tervalon file is too large to import.';

describe('what a package may bring', () => {
  it('takes only the members a book and a card define', async () => {
    const written = JSON.parse(await packageText(libraryBook(), mapNodes()));
    Object.assign(written.book, { filePath: 'tervalon.sqlite', id: 'forced', bytes: 'x', owner: 'someone' });
    Object.assign(written.nodes[1], { script: 'alert(1)', position: { x: 1, y: 2 }, bookId: 'another' });
    written.nodes[2].locator.rects[0].extra = 'dropped';
    // JSON text can name "__proto__" as a member of its own.
    const text = JSON.stringify(written).replace('"title":"Figure"', '"__proto__":{"polluted":true},"title":"Figure"');
    const { book, nodes } = await importBookPackage(new TextEncoder().encode(text).buffer as ArrayBuffer);
    expect(book).not.toHaveProperty('filePath');
    expect(book).not.toHaveProperty('owner');
    expect(book.id).not.toBe('forced');
    expect(book.bytes).toBeInstanceOf(ArrayBuffer);
    expect(nodes[1]).not.toHaveProperty('script');
    expect(nodes[1]).not.toHaveProperty('position');
    expect(nodes[1]!.bookId).toBe(book.id);
    expect(Object.getPrototypeOf(nodes[2])).toBe(Object.prototype);
    expect(Object.hasOwn(nodes[2]!, '__proto__')).toBe(false);
    expect(nodes[2]!.locator).toEqual({ kind: 'pdf', page: 2, rects: [{ x: 0.2, y: 0.3, width: 0.4, height: 0.2 }] });
  });

  it.each<[string, Mutation, string]>([
    ['a cover from the network', (w) => (w.book.cover = 'https://example.invalid/pixel.jpg'), bad.metadata],
    ['a progress past the end', (w) => (w.book.progress = 2), bad.metadata],
    ['a page number as the position', (w) => (w.book.position = 12), bad.metadata],
    ['a checksum that is a number', (w) => (w.book.sha256 = 1), bad.metadata],
    ['an image excerpt as a script URL', (w) => (w.nodes[2].image = 'javascript:alert(1)'), bad.map],
    ['an image from another site', (w) => (w.nodes[2].image = 'http://example.invalid/a.png'), bad.map],
    ['a locator without rectangles', (w) => delete w.nodes[1].locator.rects, bad.map],
    ['a locator of another kind', (w) => (w.nodes[1].locator = { kind: 'web', url: 'x' }), bad.map],
    ['an EPUB locator with a rectangle of texts', (w) => (w.nodes[1].locator = { kind: 'epub', cfi: 'epubcfi(/6/2)', rect: { x: 'a' } }), bad.map],
    ['an order that is a text', (w) => (w.nodes[1].order = '1'), bad.map],
    ['tags that hold a number', (w) => (w.nodes[1].tags = ['a', 1]), bad.map],
    ['a highlight style of its own', (w) => (w.nodes[1].highlightStyle = 'glow'), bad.map],
    ['collapsed as a text', (w) => (w.nodes[2].collapsed = 'yes'), bad.map],
    ['a note that is an object', (w) => (w.nodes[1].note = { text: 'x' }), bad.map],
  ])('refuses %s', async (_case, change, message) => {
    const written = JSON.parse(await packageText(libraryBook(), mapNodes()));
    change(written);
    await expect(importBookPackage(encode(written))).rejects.toThrow(message);
  });

  it('reads members given as null or an empty picture as absent, and fills what a card needs', async () => {
    const written = JSON.parse(await packageText(libraryBook(), mapNodes()));
    Object.assign(written.book, { cover: '', position: null, progress: null });
    Object.assign(written.nodes[2], { image: '', note: null });
    delete written.nodes[3].order;
    delete written.nodes[3].createdAt;
    const { book, nodes } = await importBookPackage(encode(written));
    expect(book).not.toHaveProperty('cover');
    expect(book).not.toHaveProperty('position');
    expect(nodes[2]).not.toHaveProperty('image');
    expect(nodes[2]).not.toHaveProperty('note');
    expect(nodes[3]).toMatchObject({ order: 3, createdAt: book.createdAt });
  });
});

describe('the size of a package', () => {
  it('refuses a package past the size limit before decoding it', async () => {
    // Never touched: the refusal comes from the length alone.
    const huge = new ArrayBuffer(1_073_741_825);
    await expect(importBookPackage(huge)).rejects.toThrow(tooLarge);
  });
});
