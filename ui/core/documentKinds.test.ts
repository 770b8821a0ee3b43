// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { bytesMatchAt, isEpubContainer, sniffDocumentKind } from './documentKinds';
import { makeRealDocuments, type RealDocuments } from '../import/testing/realDocuments';
import { shapedEpub } from '../../e2e/fixtures/book-shapes.mjs';

const shaped = (options: Parameters<typeof shapedEpub>[0]) => {
  const bytes = shapedEpub(options);
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
};

const ascii = (text: string) => Array.from(text, (character) => character.charCodeAt(0));

function buffer(...parts: (number[] | string)[]): ArrayBuffer {
  return Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? ascii(part) : part))).buffer;
}

const filler = (length: number, byte = 0x20) => new Array<number>(length).fill(byte);

/** A ZIP local file header of the first entry, followed by its content. */
function zipEntry({ name = 'mimetype', method = 0, extra = [] as number[], content = 'application/epub+zip' } = {}) {
  const header = [0x50, 0x4b, 0x03, 0x04, 20, 0, 0, 0, method, 0, ...filler(16, 0)];
  header.push(name.length & 0xff, name.length >> 8, extra.length & 0xff, extra.length >> 8);
  return buffer(header, name, extra, content);
}

describe('document kinds from the bytes', () => {
  let documents: RealDocuments;
  beforeAll(() => {
    documents = makeRealDocuments();
  }, 120_000);

  it('tells every real and hostile document of the fixtures by its content, whatever its name', () => {
    const found = Object.fromEntries(
      Object.keys(documents.facts).map((name) => [name, sniffDocumentKind(documents.bytes(name))]),
    );
    expect(found).toEqual(Object.fromEntries(Object.entries(documents.facts).map(([name, facts]) => [name, facts.kind])));
  });

  it.each([
    ['a marker at the very start', buffer('%PDF-1.7'), 'pdf'],
    ['a marker after 1,024 bytes of junk', buffer(filler(1024), '%PDF-1.4'), 'pdf'],
    ['a marker after 1,025 bytes of junk', buffer(filler(1025), '%PDF-1.4'), null],
    ['exactly the marker', buffer('%PDF-'), 'pdf'],
    ['four bytes', buffer('%PDF'), null],
    ['nothing', buffer(), null],
    ['a stored mimetype entry first', zipEntry(), 'epub'],
    ['a stored mimetype entry with an extra field', zipEntry({ extra: [1, 2, 3, 4] }), 'epub'],
    ['a compressed mimetype entry', zipEntry({ method: 8 }), null],
    ['another first entry', zipEntry({ name: 'META-INF' }), null],
    ['a mimetype with leading white space', zipEntry({ content: ' application/epub+zip' }), null],
    ['a cut-off mimetype', zipEntry({ content: 'application/epub' }), null],
    ['a 29-byte ZIP start', buffer([0x50, 0x4b], filler(27, 0)), null],
    ['a ZIP holding the PDF marker early', zipEntry({ content: 'application/epub+zip %PDF-1.5' }), 'pdf'],
    ['a book with its stored mimetype first', shaped({ at: 0 }), 'epub'],
    ['a book with its stored mimetype third', shaped({ at: 2 }), 'epub'],
    ['a book with its stored mimetype last', shaped({ at: 6 }), 'epub'],
    ['a book with its mimetype last, compressed', shaped({ at: 6, stored: false }), null],
    ['a book with its mimetype last, naming another type', shaped({ at: 6, says: 'application/zip' }), null],
    ['a book without a mimetype', shaped({ at: null }), null],
  ])('%s is %s', (_case, bytes, kind) => {
    expect(sniffDocumentKind(bytes)).toBe(kind);
  });

  it('compares bytes at an offset without running past either end', () => {
    const bytes = new Uint8Array(buffer('abcdef'));
    expect(bytesMatchAt(bytes, 2, 'cde')).toBe(true);
    expect(bytesMatchAt(bytes, 4, 'efg')).toBe(false);
    expect(bytesMatchAt(bytes, -1, 'a')).toBe(false);
    expect(bytesMatchAt(bytes, 6, '')).toBe(true);
    expect(isEpubContainer(new Uint8Array(zipEntry({ extra: [9, 9] })))).toBe(true);
  });
});
