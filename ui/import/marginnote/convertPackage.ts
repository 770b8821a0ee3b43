// One document of a MarginNote package, with its notes database, becomes a
// book whose map is MarginNote's own mind map of those notes.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { loadPdf, type PdfLoad } from '../../documents/openPdf';
import { askPdfPassword } from '../../dialogs/pdfPassword';
import type { Book, MapNode } from '../../store/types';
import { deepestChain } from '../bookPackageLimits';
import { marginUnsupported, type BookWithNodes, type MarginImportOptions } from './importTypes';
import { marginStyleColor } from './marginStyles';
import { isCollapsed, splitMindLinks, textOf, type NoteRow } from './noteFields';
import { packageHashes, readNotes } from './noteReading';
import { NotesDatabase } from './notesDatabase';
import { baseName, isEpubName, openPackage, readEntry } from './packageEntries';
import { attachPdfLocator } from './pdfLocators';
import { loadSqlEngine } from './sqlEngine';

const titleLength = 84;
/** Seconds from 1970 to MarginNote's epoch, 2001-01-01 00:00:00 UTC. */
const marginEpoch = 978_307_200;

interface Parent {
  index: number;
  order: number;
}

/** Who lists each note as a child; a link to no note, a second parent or a cycle fails. */
function parentTable(notes: readonly NoteRow[]): Map<string, Parent> {
  const indexOf = new Map(notes.map((note, index) => [textOf(note.ZNOTEID), index]));
  const parents = new Map<string, Parent>();
  notes.forEach((note, index) => {
    splitMindLinks(note.ZMINDLINKS).forEach((child, order) => {
      if (!indexOf.has(child) || parents.has(child)) throw new Error('Invalid parent links');
      parents.set(child, { index, order });
    });
  });
  const cycle =
    deepestChain(notes, (note) => {
      const parent = parents.get(textOf(note.ZNOTEID));
      return parent && notes[parent.index];
    }) === null;
  if (cycle) throw new Error('Cyclic note hierarchy');
  return parents;
}

function bookTitle(configs: readonly NoteRow[], sourceName: string): string {
  const title = textOf(configs[0]?.ZTITLE);
  return title !== '' ? title : baseName(sourceName).replace(/\.(pdf|epub)$/i, '');
}

function noteTitle(note: NoteRow, topics: readonly NoteRow[], book: Book): string {
  const own = textOf(note.ZNOTETITLE);
  if (own !== '') return own;
  const highlight = textOf(note.ZHIGHLIGHT_TEXT).trim().slice(0, titleLength);
  if (highlight !== '') return highlight;
  const topicId = note.ZTOPICID;
  const topic = topicId === null || topicId === undefined ? undefined : topics.find((row) => row.ZTOPICID === topicId);
  return textOf(topic?.ZTITLE) || book.title;
}

function convertNote(note: NoteRow, id: string, parent: { id: string; order: number }, topics: readonly NoteRow[], book: Book, now: number): MapNode {
  const date = note.ZNOTE_DATE;
  const createdAt = typeof date === 'number' ? (date + marginEpoch) * 1000 : now;
  const quote = textOf(note.ZHIGHLIGHT_TEXT);
  const comment = textOf(note.ZNOTES_TEXT);
  return {
    id,
    bookId: book.id,
    parentId: parent.id,
    order: parent.order,
    title: noteTitle(note, topics, book),
    ...(quote === '' ? {} : { quote }),
    ...(comment === '' ? {} : { note: comment }),
    collapsed: isCollapsed(note.ZMINDCLOSE),
    createdAt,
    // Stamped by the import when the book is committed.
    updatedAt: createdAt,
    ...marginStyleColor(note.ZHIGHLIGHT_STYLE),
  };
}

async function convert(bytes: ArrayBuffer | Uint8Array, options: MarginImportOptions, held: { database?: NotesDatabase; pdf?: PdfLoad }): Promise<BookWithNodes> {
  const entries = await openPackage(bytes);
  if (entries.databases.length !== 1 || entries.sources.length !== 1) {
    throw new Error('Only single-document MarginNote packages are supported');
  }
  const databaseBytes = await readEntry(entries, entries.databases[0]!);
  const engine = options.sql ?? (await loadSqlEngine());
  held.database = NotesDatabase.open(engine, databaseBytes);
  const { notes, configs } = readNotes(held.database);
  const topics = held.database.readTable('ZTOPIC');
  if (packageHashes(configs).size > 1) throw new Error('Multiple source documents are not supported');

  const source = entries.sources[0]!;
  const sourceBytes = await readEntry(entries, source);
  // The book's own buffer: a password that opens it now is found again by the import's decryption.
  const documentBytes = sourceBytes.slice().buffer;
  const format = isEpubName(source.name) ? 'epub' : 'pdf';
  let pdf: PDFDocumentProxy | undefined;
  if (format === 'pdf') {
    held.pdf = loadPdf(documentBytes, { askPassword: askPdfPassword });
    pdf = await held.pdf.promise;
  }

  const now = Date.now();
  const book: Book = {
    id: crypto.randomUUID(),
    title: bookTitle(configs, source.name),
    filename: baseName(source.name),
    format,
    bytes: documentBytes,
    size: documentBytes.byteLength,
    createdAt: now,
    updatedAt: now,
    // The import hashes the bytes it finally keeps.
    sha256: '',
  };
  const root: MapNode = { id: crypto.randomUUID(), bookId: book.id, parentId: null, order: 0, title: book.title, createdAt: now, updatedAt: now };

  const ids = notes.map(() => crypto.randomUUID());
  const parents = parentTable(notes);
  let unlisted = 0;
  const nodes = notes.map((note, index) => {
    const listed = parents.get(textOf(note.ZNOTEID));
    const parent = listed ? { id: ids[listed.index]!, order: listed.order } : { id: root.id, order: unlisted++ };
    return convertNote(note, ids[index]!, parent, topics, book, now);
  });
  nodes.unshift(root);
  if (pdf) {
    for (const [index, note] of notes.entries()) {
      const node = nodes[index + 1]!;
      await attachPdfLocator(pdf, note, node);
      if (node.locator && node.color === undefined) node.color = 'yellow';
    }
  }
  return { book, nodes };
}

/** A package of exactly one database and one source document. */
export async function importMarginPackage(bytes: ArrayBuffer | Uint8Array, options: MarginImportOptions = {}): Promise<BookWithNodes> {
  const held: { database?: NotesDatabase; pdf?: PdfLoad } = {};
  try {
    return await convert(bytes, options, held);
  } catch (error) {
    throw marginUnsupported(error);
  } finally {
    held.database?.close();
    await held.pdf?.destroy().catch(() => undefined);
  }
}
