// MarginNote packages built in the test from the formats the importer reads,
// with real documents as their sources, imported with the real SQL, PDF and
// EPUB engines. The page's 2D canvas is missing under jsdom; area captures are
// drawn in the browser tests.
import { getDocument } from 'pdfjs-dist';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { SqlJsStatic } from 'sql.js';
import { highlightArchive, writeBinaryPlist } from '../../../e2e/fixtures/plist-writer.mjs';
import { marginPackage, notesDatabase, rotatedPdf, sqlEngine, type DatabaseRows, type FixtureRow } from '../../../e2e/fixtures/margin-packages.mjs';
import { writeZip, zipBombEntry } from '../../../e2e/fixtures/zip-bytes.mjs';
import type { MapNode, PdfLocator } from '../../store/types';
import { makeRealDocuments, type RealDocuments } from '../testing/realDocuments';
import { maxMapCards, maxRecordCharacters } from '../../store/mapBounds';
import { importMarginPackages, MarginImportAbort, type BookWithNodes, type MarginImportResult } from './importPackages';
import { noteLimit } from './notesDatabase';

vi.mock('pdfjs-dist', () => import('pdfjs-dist/legacy/build/pdf.mjs'));

const unsupported = 'This MarginNote package could not be imported. Check that it includes supported source books and a valid note hierarchy.';
const huge = 'long passage '.repeat(20);

let documents: RealDocuments;
let sql: SqlJsStatic;
let rotated: Uint8Array;
beforeAll(async () => {
  documents = makeRealDocuments();
  sql = await sqlEngine();
  rotated = rotatedPdf(`${documents.folder}/usrguide.pdf`);
  globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
}, 120_000);

const source = (name: string, file: string) => ({ name, bytes: new Uint8Array(documents.bytes(file)) });

async function importPackage(database: DatabaseRows | Uint8Array, entries: { name: string; bytes?: Uint8Array; text?: string }[]) {
  return importMarginPackages((await marginPackage({ database, entries })).buffer as ArrayBuffer, { sql });
}

function byTitle(converted: BookWithNodes): Record<string, MapNode> {
  return Object.fromEntries(converted.nodes.slice(1).map((node) => [node.title, node]));
}

async function pageSize(bytes: Uint8Array, page: number) {
  const pdf = await getDocument({ data: bytes.slice() }).promise;
  const { width, height } = (await pdf.getPage(page)).getViewport({ scale: 1 });
  await pdf.loadingTask.destroy();
  return { width, height };
}

describe('a package of one PDF', () => {
  const notes: FixtureRow[] = [
    { ZNOTEID: 'chapter', ZNOTETITLE: 'Chapter', ZMINDLINKS: 'passage|rotated|passage|', ZMINDCLOSE: 1, ZNOTE_DATE: 0.5, ZHIGHLIGHT_STYLE: 'mbooks-annotation7', ZHIGHLIGHT_TEXT: 'Chapter text', ZSTARTPAGE: 1, ZSTARTPOS: '100,700', ZENDPOS: '300,680', ZBOOKMD5: 'H1' },
    { ZNOTEID: 'passage', ZHIGHLIGHT_TEXT: `  ${huge}`, ZHIGHLIGHT_STYLE: 'MBOOKS-ANNOTATION12', ZSTARTPAGE: '3', ZNOTE_DATE: 0, ZBOOKMD5: 'H1',
      ZHIGHLIGHTS: highlightArchive([{ rect: [10, 20, 30, 40], pageNo: 3 }, { rect: [1, 2, 3, 4], pageNo: 4 }, { rect: [50, 60, 70, 80], pageNo: '3' }]) },
    { ZNOTEID: 'rotated', ZNOTETITLE: 'On its side', ZHIGHLIGHT_TEXT: 'turned', ZNOTES_TEXT: 'a comment', ZSTARTPAGE: 2, ZSTARTPOS: '100,700', ZENDPOS: '300,680', ZBOOKMD5: 'H1' },
    { ZNOTEID: 'topic', ZTOPICID: 't1', ZSTARTPAGE: 99, ZMINDCLOSE: '' },
    { ZNOTEID: 'three', ZHIGHLIGHT_TEXT: 'three numbers', ZHIGHLIGHT_STYLE: 'mbooks-annotation3f', ZSTARTPAGE: 1, ZSTARTPOS: '1,2,3', ZENDPOS: '4,5', ZBOOKMD5: '' },
    { ZNOTEID: 'bare', ZMINDCLOSE: 0 },
  ];
  const database: DatabaseRows = { notes, topics: [{ ZTOPICID: 't1', ZTITLE: 'Topic one' }], configs: [{ ZTITLE: 'LaTeX guide', ZMD5LONG: 'H1', ZMD5: 'short' }] };

  it('keeps the mind map, its colours, dates, titles and places', async () => {
    const before = Date.now();
    const result = await importPackage(database, [
      { name: 'Study/LaTeX Guide (2).PDF', bytes: rotated },
      { name: 'readme.txt', text: 'not a book' },
      { name: '__MACOSX/._readme.txt', text: 'ignored' },
    ]);
    expect(result).toMatchObject({ failedSources: [], skippedNotes: 0, skippedFiles: 1 });
    const [converted] = result.books;
    expect(converted!.book).toMatchObject({ title: 'LaTeX guide', filename: 'LaTeX Guide (2).PDF', format: 'pdf', size: rotated.length });
    expect(new Uint8Array(converted!.book.bytes)).toEqual(rotated);
    const [root, ...cards] = converted!.nodes;
    expect(root).toMatchObject({ parentId: null, order: 0, title: 'LaTeX guide', bookId: converted!.book.id });
    expect(cards.map((node) => node.title)).toEqual(['Chapter', huge.trim().slice(0, 84), 'On its side', 'Topic one', 'three numbers', 'LaTeX guide']);

    const { Chapter, 'On its side': side, 'Topic one': topic, 'three numbers': three, 'LaTeX guide': bare } = byTitle(converted!);
    const passage = cards[1]!;
    expect([Chapter, passage, side, topic, three, bare].map((node) => [node!.parentId, node!.order])).toEqual([
      [root!.id, 0], [Chapter!.id, 0], [Chapter!.id, 1], [root!.id, 1], [root!.id, 2], [root!.id, 3],
    ]);
    expect([Chapter, passage, side, topic, bare].map((node) => node!.collapsed)).toEqual([true, false, false, false, false]);
    expect(Chapter).toMatchObject({ createdAt: 978_307_200_500, color: 'pink', sourceColor: '#F50000', sourceStyle: 'mbooks-annotation7', quote: 'Chapter text' });
    expect(passage).toMatchObject({ createdAt: 978_307_200_000, color: 'blue', sourceColor: '#A6C4DC', sourceStyle: 'MBOOKS-ANNOTATION12', quote: `  ${huge}` });
    expect(side).toMatchObject({ note: 'a comment', color: 'yellow' });
    expect(topic!.createdAt).toBeGreaterThanOrEqual(before);
    for (const node of [topic, bare]) expect(node).not.toHaveProperty('color');
    for (const node of [topic, bare]) expect(node).not.toHaveProperty('locator');
    expect(three).toMatchObject({ color: 'yellow', locator: { kind: 'pdf', page: 1, rects: [] } });
    expect(three).not.toHaveProperty('sourceStyle');

    const [page1, page2, page3] = [await pageSize(rotated, 1), await pageSize(rotated, 2), await pageSize(rotated, 3)];
    const first = (Chapter!.locator as PdfLocator).rects[0]!;
    expect(first.x).toBeCloseTo(100 / page1.width);
    expect(first.y).toBeCloseTo((page1.height - 700) / page1.height);
    expect(first.width).toBeCloseTo(200 / page1.width);
    expect(first.height).toBeCloseTo(20 / page1.height);
    // Only the page-3 rects, in order; the top of a PDF-space rect is its larger y.
    expect((passage.locator as PdfLocator).rects.map(({ x, y }) => [x * page3.width, page3.height - y * page3.height])).toEqual([
      [expect.closeTo(10), expect.closeTo(60)],
      [expect.closeTo(50), expect.closeTo(140)],
    ]);
    // The rotated page is wider than high; the rect stays a proper box, turned with it.
    expect(page2.width).toBeGreaterThan(page2.height);
    const turned = (side!.locator as PdfLocator).rects[0]!;
    expect(turned.x).toBeGreaterThanOrEqual(0);
    expect(turned.y).toBeGreaterThanOrEqual(0);
    expect(turned.width).toBeCloseTo(20 / page2.width);
    expect(turned.height).toBeCloseTo(200 / page2.height);
  }, 60_000);

  it('fails the document when an area capture has no 2D canvas to be drawn on', async () => {
    const area = { ZNOTEID: 'area', ZSTARTPAGE: 1, ZSTARTPOS: '100,700', ZENDPOS: '300,600' };
    const result = await importPackage({ ...database, notes: [area] }, [{ name: 'guide.pdf', bytes: rotated }]);
    expect(result).toMatchObject({ books: [], failedSources: ['guide.pdf'], skippedNotes: 1 });
  }, 60_000);
});

describe('a package of several documents', () => {
  const epubNotes: FixtureRow[] = [
    { ZNOTEID: 'found', ZHIGHLIGHT_TEXT: ' is intended to provide a broad overview ', ZSTARTPAGE: 4, ZBOOKMD5: 'E' },
    { ZNOTEID: 'twice', ZHIGHLIGHT_TEXT: 'Debian', ZSTARTPAGE: 4, ZSTARTPOS: '#preface|12', ZBOOKMD5: 'E' },
    { ZNOTEID: 'path', ZSTARTPAGE: '4', ZSTARTPOS: '/html/body/div[1]/div[2]/p[1]|0', ZBOOKMD5: 'E' },
    { ZNOTEID: 'heading', ZSTARTPAGE: 4, ZSTARTPOS: '/html/body/div/div/div/section/h1', ZBOOKMD5: 'E' },
    ...[[4, '/html/body/p[9]'], [0, '#preface'], [1.5, '#preface'], [99, '#preface']].map(([page, position], i) => ({ ZNOTEID: `none-${i}`, ZSTARTPAGE: page!, ZSTARTPOS: position!, ZBOOKMD5: 'E' })),
  ];
  const database: DatabaseRows = {
    notes: [
      { ZNOTEID: 'pdf-note', ZNOTETITLE: 'PDF note', ZMINDLINKS: 'found|pdf-child', ZBOOKMD5: 'P' },
      { ZNOTEID: 'pdf-child', ZNOTETITLE: 'PDF child', ZBOOKMD5: 'P' },
      ...epubNotes,
      { ZNOTEID: 'broken-note', ZBOOKMD5: 'B' },
      { ZNOTEID: 'stray', ZBOOKMD5: 'nobody' },
    ],
    configs: [{ ZTITLE: 'usrguide', ZMD5: 'P' }, { ZTITLE: 'Debian Reference', ZMD5LONG: 'E' }, { ZTITLE: 'Broken', ZMD5: 'B' }],
  };
  const entries = () => [
    source('docs/usrguide.pdf', 'usrguide.pdf'),
    { name: 'Broken.epub', text: 'no EPUB at all' },
    source('Debian-Reference.epub', 'debian-reference.epub'),
    { name: 'cover.jpg', text: 'other' },
  ];

  it('makes one book per document with its own notes, lists a failed one, and counts what was left', async () => {
    const result = await importPackage(database, entries());
    expect(result.failedSources).toEqual(['Broken.epub']);
    expect(result).toMatchObject({ skippedNotes: 2, skippedFiles: 1 });
    const [pdf, epub] = result.books;
    expect(pdf!.book).toMatchObject({ title: 'usrguide', format: 'pdf' });
    expect(pdf!.nodes.map((node) => node.title)).toEqual(['usrguide', 'PDF note', 'PDF child']);
    expect(pdf!.nodes[2]!.parentId).toBe(pdf!.nodes[1]!.id);

    expect(epub!.book).toMatchObject({ title: 'Debian Reference', format: 'epub', filename: 'Debian-Reference.epub' });
    const [root, found, twice, path, heading, ...none] = epub!.nodes;
    // The link from the PDF's note was dropped: the child stands at the top of its own book.
    expect([found!.parentId, found!.order]).toEqual([root!.id, 0]);
    expect(found!.locator).toMatchObject({ kind: 'epub', cfi: expect.stringMatching(/^epubcfi\(\/6\/8!.*,.*\)$/) });
    for (const node of [twice, path, heading]) expect(node!.locator).toMatchObject({ kind: 'epub', cfi: expect.stringMatching(/^epubcfi\(\/6\/8!/) });
    expect(new Set([twice, path, heading].map((node) => (node!.locator as { cfi: string }).cfi)).size).toBe(3);
    for (const node of none) expect(node).not.toHaveProperty('locator');
  }, 60_000);

  it('hands each book to onBook and lets go of its bytes and nodes; an abort ends the import', async () => {
    const seen: [string, number, number, number][] = [];
    const bytes = (await marginPackage({ database, entries: entries() })).buffer as ArrayBuffer;
    const result = await importMarginPackages(bytes, {
      sql,
      onBook: (converted, handedOver, sources) => {
        seen.push([converted.book.title, converted.nodes.length, handedOver, sources]);
      },
    });
    expect(seen).toEqual([['usrguide', 3, 0, 3], ['Debian Reference', 9, 1, 3]]);
    expect(result.books.map(({ book, nodes }) => [book.bytes.byteLength, nodes.length])).toEqual([[0, 0], [0, 0]]);

    const failing = await importMarginPackages(bytes, { sql, onBook: (converted) => { if (converted.book.format === 'pdf') throw new Error('disk full'); } });
    expect(failing.failedSources).toEqual(['docs/usrguide.pdf', 'Broken.epub']);
    expect(failing.skippedNotes).toBe(4);

    const abort = new MarginImportAbort('Account changed');
    const handed: string[] = [];
    await expect(importMarginPackages(bytes, { sql, onBook: (converted) => { handed.push(converted.book.title); throw abort; } })).rejects.toBe(abort);
    expect(handed).toEqual(['usrguide']);
  }, 60_000);

  it('joins notes without a hash to the only hash, and leaves a book without configs its name and no notes', async () => {
    const orphans = await importPackage({ notes: [{ ZNOTEID: 'a', ZNOTETITLE: 'A', ZBOOKMD5: null }, { ZNOTEID: 'b', ZNOTETITLE: 'B' }], configs: [{ ZTITLE: 'other title', ZMD5: 'P' }] }, [source('usrguide.pdf', 'usrguide.pdf')]);
    expect(orphans.books[0]!.nodes.map((node) => node.title)).toEqual(['other title', 'A', 'B']);
    const bare = await importPackage({ notes: [{ ZNOTEID: 'a' }, { ZNOTEID: 'b' }] }, [source('Folder/My Book.pdf', 'usrguide.pdf')]);
    expect(bare.books[0]!.nodes.map((node) => node.title)).toEqual(['My Book']);
    expect(bare.skippedNotes).toBe(2);
  }, 60_000);
});

describe('packages the importer refuses', () => {
  const pdf = () => [source('usrguide.pdf', 'usrguide.pdf')];
  const one = (notes: FixtureRow[], extra: Partial<DatabaseRows> = {}): DatabaseRows => ({ notes, configs: [{ ZTITLE: 'usrguide', ZMD5: 'H' }], ...extra });

  it.each<[string, () => Promise<Uint8Array>]>([
    ['no database', async () => (await marginPackage({ database: one([]), databaseName: 'notes.sqlite', entries: pdf() }))],
    ['two databases', async () => marginPackage({ database: one([]), entries: [...pdf(), { name: 'second.marginnotes', bytes: await notesDatabase(one([])) }] })],
    ['no source document', async () => marginPackage({ database: one([]), entries: [{ name: 'readme.txt', text: 'x' }] })],
    ['a repeated note id', async () => marginPackage({ database: one([{ ZNOTEID: 'a' }, { ZNOTEID: 'a' }]), entries: pdf() })],
    ['a note without an id', async () => marginPackage({ database: one([{ ZNOTEID: 'a', ZMINDLINKS: 'b' }, { ZNOTEID: null }, { ZNOTEID: 'b' }]), entries: pdf() })],
    ['a note whose id is a number', async () => marginPackage({ database: one([{ ZNOTEID: 7 }]), entries: pdf() })],
    ['a missing notes table', async () => marginPackage({ database: one([], { omit: ['ZBOOKNOTE'] }), entries: pdf() })],
    ['a view standing in for the notes table that never ends', async () => marginPackage({
      database: one([], { omit: ['ZBOOKNOTE'], statements: ['CREATE VIEW ZBOOKNOTE AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS ZNOTEID FROM c'] }),
      entries: pdf(),
    })],
    ['a database entry that inflates far past its declared size', async () => writeZip([zipBombEntry('Study.marginnotes', 4096)])],
    ['a damaged archive', async () => (await marginPackage({ database: one([]), entries: pdf() })).slice(0, 5000)],
  ])('refuses %s with its one message', async (_, build) => {
    const bytes = await build();
    await expect(importMarginPackages(bytes.buffer as ArrayBuffer, { sql })).rejects.toThrow(unsupported);
  }, 60_000);

  it.each<[string, DatabaseRows]>([
    ['a note listed by two parents', one([{ ZNOTEID: 'a', ZMINDLINKS: 'c' }, { ZNOTEID: 'b', ZMINDLINKS: 'c' }, { ZNOTEID: 'c' }])],
    ['a note listing itself', one([{ ZNOTEID: 'a', ZMINDLINKS: 'a' }])],
    ['a loop of parents', one([{ ZNOTEID: 'a', ZMINDLINKS: 'b' }, { ZNOTEID: 'b', ZMINDLINKS: 'a' }])],
    ['highlights that are no property list', one([{ ZNOTEID: 'a', ZHIGHLIGHT_TEXT: 'x', ZSTARTPAGE: 1, ZHIGHLIGHTS: new Uint8Array([1, 2, 3]) }])],
    ['no topics table', one([{ ZNOTEID: 'a' }], { omit: ['ZTOPIC'] })],
  ])('fails the document of %s and lists it', async (_, database) => {
    const result = await importPackage(database, pdf());
    expect(result).toMatchObject<Partial<MarginImportResult>>({ books: [], failedSources: ['usrguide.pdf'], skippedNotes: database.notes!.length });
  }, 60_000);

  // A refusal of size names what is too large: the package, or its notes as
  // cards of one book's map.
  const tooLarge = 'This MarginNote package is too large to import.';
  const mapBound = "This book's map has more than 20,000 cards.";
  const notes = (count: number) => Array.from({ length: count }, (_, i) => ({ ZNOTEID: `n${i}` }));
  it.each<[string, () => Promise<Uint8Array> | Uint8Array, string]>([
    ['a package past 1 GiB', () => new Uint8Array(1_073_741_825), tooLarge],
    ['an entry declaring more than 256 MiB', () => writeZip([zipBombEntry('Study.marginnotes', 268_435_457, 0)]), tooLarge],
    ['20,001 notes', () => marginPackage({ database: one(notes(noteLimit + 1)), entries: pdf() }), mapBound],
    ['20,001 notes, one id repeated', () => marginPackage({ database: one([...notes(noteLimit), { ZNOTEID: 'n0' }]), entries: pdf() }), mapBound],
  ])('refuses %s in the words of its bound', async (_, build, words) => {
    await expect(importMarginPackages((await build()).buffer as ArrayBuffer, { sql })).rejects.toThrow(words);
  }, 60_000);

  // The map's bound of cards, reached by the notes of one document; no bound
  // falls on one note or on the book's title: what is too large to sync stays
  // on the device it was imported on.
  const text = (length: number) => 'x'.repeat(length);
  const chain = (length: number) => Array.from({ length }, (_, i) => ({ ZNOTEID: `n${i}`, ZMINDLINKS: `n${i + 1}` }));
  it.each<[string, DatabaseRows, boolean]>([
    ['a chain of 20,000 notes', one(chain(maxMapCards)), true],
    ['a quote of 12,000 characters', one([{ ZNOTEID: 'a', ZHIGHLIGHT_TEXT: text(12_000) }]), true],
    ['a comment near the bound of a card', one([{ ZNOTEID: 'a', ZNOTES_TEXT: text(maxRecordCharacters - 1_000) }]), true],
    ['a comment past the size a record may sync at', one([{ ZNOTEID: 'a', ZNOTES_TEXT: text(maxRecordCharacters) }]), true],
    ['a note title past the size a record may sync at', one([{ ZNOTEID: 'a', ZNOTETITLE: text(maxRecordCharacters) }]), true],
    ['a book title past the size a record may sync at', one([], { configs: [{ ZTITLE: text(maxRecordCharacters), ZMD5: 'H' }] }), true],
  ])('imports the document of %s', async (_, database, accepted) => {
    const result = await importPackage(database, pdf());
    if (accepted) expect(result).toMatchObject({ failedSources: [], books: [expect.anything()] });
    else expect(result).toMatchObject({ failedSources: ['usrguide.pdf'], books: [] });
  }, 120_000);

  it('takes 20,000 notes, each a card under the book\'s own', async () => {
    const result = await importPackage(one(Array.from({ length: maxMapCards }, (_, i) => ({ ZNOTEID: `n${i}` }))), pdf());
    expect(result.books[0]!.nodes).toHaveLength(maxMapCards + 1);
  }, 120_000);

  it('drops the triggers a package brings before cutting its documents, so none of them runs', async () => {
    const endless = 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c';
    const result = await importPackage(
      one([{ ZNOTEID: 'kept', ZNOTETITLE: 'Kept', ZBOOKMD5: 'H' }, { ZNOTEID: 'other', ZNOTETITLE: 'Other', ZBOOKMD5: 'elsewhere' }], {
        statements: [
          `CREATE TRIGGER forever AFTER DELETE ON ZBOOKNOTE BEGIN INSERT INTO ZTOPIC (ZTOPICID) SELECT x FROM (${endless}); END`,
          "CREATE TRIGGER rename AFTER UPDATE ON ZBOOKNOTE BEGIN UPDATE ZBOOKNOTE SET ZNOTETITLE = 'Renamed'; END",
          "CREATE TRIGGER refuse BEFORE INSERT ON ZBOOKCONFIG BEGIN SELECT RAISE(ABORT, 'no'); END",
        ],
        configs: [{ ZTITLE: 'usrguide', ZMD5: 'H' }, { ZTITLE: 'other', ZMD5: 'elsewhere' }],
      }),
      pdf(),
    );
    expect(result.books[0]!.nodes.map((node) => node.title)).toEqual(['usrguide', 'Kept']);
    expect(result.skippedNotes).toBe(1);
  }, 60_000);

  it('reads highlights whose references multiply at every level without walking each path', async () => {
    // Sixty levels each naming the next twice: 2^60 paths to one selection.
    let nested: unknown = { rect: '{{10, 20}, {30, 40}}', pageNo: 1 };
    for (let i = 0; i < 60; i += 1) nested = [nested, nested];
    const highlights = writeBinaryPlist([{ textSelLst: [{ rect: '{{10, 20}, {30, 40}}', pageNo: 1 }] }, { textSelLst: nested }] as never);
    const result = await importPackage(one([{ ZNOTEID: 'a', ZHIGHLIGHT_TEXT: 'x', ZSTARTPAGE: 1, ZHIGHLIGHTS: highlights }]), pdf());
    expect((result.books[0]!.nodes[1]!.locator as PdfLocator).rects).toHaveLength(1);
  }, 60_000);
});
