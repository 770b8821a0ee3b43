// A book's map as the host's database file holds it, read with the sqlite3
// tool, by title.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

const query = (appData, sql) =>
  execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 30000', path.join(appData, 'tervalon.sqlite'), sql], { encoding: 'utf8' });

export function databaseNodes(appData, bookId) {
  const rows = query(appData, `SELECT data FROM nodes WHERE book_id = '${bookId}' ORDER BY id;`);
  const nodes = rows.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  return Object.fromEntries(nodes.map((node) => [node.title, node]));
}

/** How many cards the book's map holds in the database file. */
export const databaseCardCount = (appData, bookId) => Number(query(appData, `SELECT count(*) FROM nodes WHERE book_id = '${bookId}';`));
