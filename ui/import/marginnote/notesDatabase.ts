// The package's notes database, opened in memory: its three tables read whole
// and the one-document copies cut from it. A package is outside input: the
// triggers it brings are dropped before any statement runs, so deleting and
// updating rows does only what it says.
import type { Database, SqlValue } from 'sql.js';
import type { SqlEngine } from './sqlEngine';
import type { NoteRow } from './noteFields';
import { maxMapCards } from '../../store/mapBounds';

export const databaseLimit = 67_108_864;
/** Each note becomes a card under the book's own card: a map's bound on its cards. */
export const noteLimit = maxMapCards;

export type NoteTable = 'ZBOOKNOTE' | 'ZTOPIC' | 'ZBOOKCONFIG';

export class NotesDatabase {
  readonly #database: Database;

  private constructor(database: Database) {
    this.#database = database;
  }

  static open(engine: SqlEngine, bytes: Uint8Array): NotesDatabase {
    if (bytes.byteLength > databaseLimit) throw new Error('Database too large');
    const database = new engine.Database(bytes);
    try {
      const triggers = database.exec("SELECT name FROM sqlite_master WHERE type = 'trigger'");
      for (const [name] of triggers[0]?.values ?? []) database.run(`DROP TRIGGER ${quoteName(String(name))}`);
    } catch (error) {
      database.close();
      throw error;
    }
    return new NotesDatabase(database);
  }

  /**
   * The rows of a table in table-scan order, no more than `most`. Only a
   * table is read: a view of that name counts as missing.
   */
  readTable(table: NoteTable, most = Number.POSITIVE_INFINITY): NoteRow[] {
    const kind = this.#database.exec('SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE', [table]);
    if (kind[0]?.values[0]?.[0] !== 'table') throw new Error(`no such table: ${table}`);
    const statement = this.#database.prepare(`SELECT * FROM ${table}`);
    try {
      const rows: NoteRow[] = [];
      while (rows.length < most && statement.step()) {
        const columns = statement.getColumnNames();
        const values = statement.get();
        const row: Record<string, SqlValue> = Object.create(null);
        columns.forEach((column, i) => {
          row[column] = values[i] ?? null;
        });
        rows.push(row);
      }
      return rows;
    } finally {
      statement.free();
    }
  }

  /**
   * Keeps only the given notes, with only the child links among them, and
   * only the given config; compacted and exported as a database file.
   */
  cutDocument(noteIds: readonly string[], childLinks: ReadonlyMap<string, string>, config: NoteRow | undefined): Uint8Array {
    const database = this.#database;
    if (noteIds.length === 0) database.run('DELETE FROM ZBOOKNOTE');
    else database.run(`DELETE FROM ZBOOKNOTE WHERE ZNOTEID NOT IN (${noteIds.map(() => '?').join(',')})`, [...noteIds]);
    // A statement per note scanned the whole table for each note, seconds for
    // a package of a few thousand notes. The new links go through a table of
    // this connection's own instead, looked up by id.
    database.run('CREATE TEMP TABLE cut_links (id TEXT PRIMARY KEY, links TEXT)');
    const insert = database.prepare('INSERT INTO temp.cut_links VALUES (?, ?)');
    try {
      for (const [id, links] of childLinks) insert.run([id, links]);
    } finally {
      insert.free();
    }
    database.run(
      'UPDATE ZBOOKNOTE SET ZMINDLINKS = (SELECT links FROM temp.cut_links WHERE id = ZNOTEID) WHERE ZNOTEID IN (SELECT id FROM temp.cut_links)',
    );
    database.run('DROP TABLE temp.cut_links');
    database.run('DELETE FROM ZBOOKCONFIG');
    if (config) {
      const columns = Object.keys(config);
      database.run(
        `INSERT INTO ZBOOKCONFIG (${columns.map(quoteName).join(',')}) VALUES (${columns.map(() => '?').join(',')})`,
        columns.map((column) => config[column] ?? null),
      );
    }
    database.run('VACUUM');
    return database.export();
  }

  close(): void {
    this.#database.close();
  }
}

function quoteName(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}
