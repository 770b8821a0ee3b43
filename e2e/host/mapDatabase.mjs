// A book's map as the host's database file holds it, read with the sqlite3
// tool, by title.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

export function databaseNodes(appData, bookId) {
  const database = path.join(appData, 'tervalon.sqlite');
  const rows = execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 30000', database, `SELECT data FROM nodes WHERE book_id = '${bookId}' ORDER BY id;`], {
    encoding: 'utf8',
  });
  const nodes = rows.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  return Object.fromEntries(nodes.map((node) => [node.title, node]));
}
