// A large real PDF whose cross-reference table lies: copies of a Debian PDF
// joined as joined-pdf.mjs joins them, then every offset of the table moved
// on by the same few hundred bytes, so that no object is where the table
// says and an engine must find them all by reading the whole file. The
// table keeps its size and form; only the offsets are wrong.
//
//   node broken-xref-pdf.mjs SOURCE.pdf OUT.pdf MIN-BYTES
import { closeSync, fstatSync, openSync, readSync, writeSync } from 'node:fs';
import { writeJoinedPdf } from './joined-pdf.mjs';

const shift = 317;

/** Moves every in-use entry of the file's last cross-reference table on by `shift`; gives the entries moved. */
export function breakCrossReferences(file) {
  const fd = openSync(file, 'r+');
  try {
    const size = fstatSync(fd).size;
    const tail = Buffer.alloc(Math.min(size, 64));
    readSync(fd, tail, 0, tail.length, size - tail.length);
    const at = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(tail.toString('latin1'))?.[1]);
    const head = Buffer.alloc(64);
    readSync(fd, head, 0, head.length, at);
    const table = /^xref\s+0 (\d+)\s+/.exec(head.toString('latin1'));
    if (!table) throw new Error(`${file} has no classic cross-reference table`);
    const count = Number(table[1]);
    const entries = Buffer.alloc(count * 20);
    readSync(fd, entries, 0, entries.length, at + table[0].length);
    let moved = 0;
    for (let number = 0; number < count; number += 1) {
      const entry = entries.toString('latin1', number * 20, number * 20 + 20);
      if (entry[17] !== 'n') continue;
      const offset = String(Number(entry.slice(0, 10)) + shift).padStart(10, '0');
      entries.write(offset, number * 20, 'latin1');
      moved += 1;
    }
    writeSync(fd, entries, 0, entries.length, at + table[0].length);
    return moved;
  } finally {
    closeSync(fd);
  }
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const [source, out, minBytes] = process.argv.slice(2);
  if (!source || !out || !minBytes) throw new Error('usage: broken-xref-pdf.mjs SOURCE.pdf OUT.pdf MIN-BYTES');
  const { bytes, pages } = writeJoinedPdf(source, out, Number(minBytes));
  const moved = breakCrossReferences(out);
  console.log(`${out}: ${pages} pages, ${(bytes / 1024 / 1024).toFixed(1)} MiB, ${moved} offsets moved`);
}
