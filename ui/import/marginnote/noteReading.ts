// The notes and source configs of a package's database, refused when the
// notes are more than a map holds cards, or cannot be told apart: a repeated
// id, or a note without a text id, which no statement could keep or drop by
// id and which would shift every later note onto the wrong card.
import { MapBoundError } from '../../store/mapBounds';
import { configHash, textOf, type NoteRow } from './noteFields';
import { noteLimit, type NotesDatabase } from './notesDatabase';

export interface PackageNotes {
  notes: NoteRow[];
  configs: NoteRow[];
}

export function readNotes(database: NotesDatabase): PackageNotes {
  // One past the bound tells that it is passed, without reading the rest.
  const notes = database.readTable('ZBOOKNOTE', noteLimit + 1);
  if (notes.length > noteLimit) throw new MapBoundError('cards');
  const ids = new Set<string>();
  for (const note of notes) {
    const id = textOf(note.ZNOTEID);
    if (id === '' || ids.has(id)) throw new Error('Invalid note IDs');
    ids.add(id);
  }
  return { notes, configs: database.readTable('ZBOOKCONFIG') };
}

/** The distinct non-empty document hashes of the configs. */
export function packageHashes(configs: readonly NoteRow[]): Set<string> {
  return new Set(configs.map(configHash).filter((hash) => hash !== ''));
}
