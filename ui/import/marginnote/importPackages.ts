// A MarginNote package of any number of source documents: each document is
// cut out with its own notes into a one-document package and converted, one
// after another; a document that fails is listed and the rest go on.
import JSZip from 'jszip';
import { sniffDocumentKind } from '../../core/documentKinds';
import { importMarginPackage } from './convertPackage';
import { attachEpubLocators } from './epubLocators';
import {
  MarginImportAbort,
  marginUnsupported,
  type BookWithNodes,
  type MarginImportOptions,
  type MarginImportResult,
} from './importTypes';
import { configHash, normaliseSourceTitle, splitMindLinks, textOf, type NoteRow } from './noteFields';
import { packageHashes, readNotes } from './noteReading';
import { NotesDatabase } from './notesDatabase';
import { isEpubName, openPackage, readEntry, type PackageEntries } from './packageEntries';
import { loadSqlEngine, type SqlEngine } from './sqlEngine';

export { importMarginPackage } from './convertPackage';
export { MarginImportAbort } from './importTypes';
export type { BookWithNodes, MarginImportOptions, MarginImportResult } from './importTypes';

interface PackageState {
  entries: PackageEntries;
  engine: SqlEngine;
  databaseBytes: Uint8Array;
  notes: NoteRow[];
  configs: NoteRow[];
  hashes: Set<string>;
}

/** The document's hash, or undefined for none. */
function documentHash(state: PackageState, matching: readonly NoteRow[]): string | undefined {
  const values = new Set(matching.map(configHash));
  if (values.size === 1) return [...values][0];
  if (state.entries.sources.length === 1 && state.hashes.size === 1) return [...state.hashes][0];
  return undefined;
}

function documentNotes(state: PackageState, hash: string | undefined): NoteRow[] {
  if (!hash) return [];
  const orphansJoin = state.hashes.size === 1;
  return state.notes.filter((note) => {
    const noteHash = note.ZBOOKMD5;
    if (textOf(noteHash) === hash) return true;
    return orphansJoin && (noteHash === null || noteHash === undefined || noteHash === '');
  });
}

/** Each note's child links among the document's own notes. */
function documentLinks(notes: readonly NoteRow[]): Map<string, string> {
  const ids = new Set(notes.map((note) => textOf(note.ZNOTEID)));
  return new Map(
    notes.map((note) => [textOf(note.ZNOTEID), splitMindLinks(note.ZMINDLINKS).filter((id) => ids.has(id)).join('|')]),
  );
}

async function convertSource(
  state: PackageState,
  source: JSZip.JSZipObject,
  notes: readonly NoteRow[],
  config: NoteRow | undefined,
): Promise<BookWithNodes> {
  const copy = NotesDatabase.open(state.engine, state.databaseBytes);
  try {
    const cut = copy.cutDocument(
      notes.map((note) => textOf(note.ZNOTEID)),
      documentLinks(notes),
      config,
    );
    const sourceBytes = await readEntry(state.entries, source);
    if (isEpubName(source.name) && sniffDocumentKind(sourceBytes.buffer as ArrayBuffer) !== 'epub') throw new Error('Invalid EPUB source');
    const single = new JSZip();
    single.file('source.marginnotes', cut);
    single.file(source.name, sourceBytes);
    const packaged = await single.generateAsync({ type: 'uint8array', compression: 'STORE' });
    const converted = await importMarginPackage(packaged, { sql: state.engine });
    if (converted.book.format === 'epub' && typeof window !== 'undefined') await attachEpubLocators(converted, notes);
    return converted;
  } finally {
    copy.close();
  }
}

async function readPackage(bytes: ArrayBuffer, options: MarginImportOptions): Promise<PackageState & { database: NotesDatabase }> {
  const entries = await openPackage(bytes);
  if (entries.databases.length !== 1 || entries.sources.length === 0) throw new Error('No supported source documents');
  const databaseBytes = await readEntry(entries, entries.databases[0]!);
  const engine = options.sql ?? (await loadSqlEngine());
  const database = NotesDatabase.open(engine, databaseBytes);
  try {
    const { notes, configs } = readNotes(database);
    return { entries, engine, databaseBytes, notes, configs, hashes: packageHashes(configs), database };
  } catch (error) {
    database.close();
    throw error;
  }
}

export async function importMarginPackages(bytes: ArrayBuffer, options: MarginImportOptions = {}): Promise<MarginImportResult> {
  let state: Awaited<ReturnType<typeof readPackage>>;
  try {
    state = await readPackage(bytes, options);
  } catch (error) {
    throw marginUnsupported(error);
  }
  const { sources } = state.entries;
  const result: MarginImportResult = { books: [], failedSources: [], skippedNotes: 0, skippedFiles: state.entries.others };
  const handedOver = new Set<string>();
  try {
    for (const source of sources) {
      const name = normaliseSourceTitle(source.name);
      const matching = state.configs.filter((config) => normaliseSourceTitle(textOf(config.ZTITLE)) === name);
      const hash = documentHash(state, matching);
      const notes = documentNotes(state, hash);
      const config = matching[0] ?? (hash === undefined ? undefined : state.configs.find((row) => configHash(row) === hash));
      try {
        let converted = await convertSource(state, source, notes, config);
        if (options.onBook) {
          await options.onBook(converted, result.books.length, sources.length);
          converted = { book: { ...converted.book, bytes: new ArrayBuffer(0) }, nodes: [] };
        }
        result.books.push(converted);
        for (const note of notes) handedOver.add(textOf(note.ZNOTEID));
      } catch (error) {
        if (error instanceof MarginImportAbort) throw error;
        result.failedSources.push(source.name);
      }
    }
    result.skippedNotes = state.notes.length - handedOver.size;
    return result;
  } finally {
    state.database.close();
  }
}
