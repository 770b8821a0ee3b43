// Joins copies of one real PDF into one document of at least a given size,
// page trees side by side under a new root, every copy's objects renumbered.
// qpdf only rewrites the source once without object streams (so every object
// stands on its own in the file); the copies are written here object by object,
// in seconds and a few megabytes of memory, where joining them with qpdf held
// every copy's objects at once (10 minutes and 9 GB for 200 MiB).
//
//   node joined-pdf.mjs SOURCE.pdf OUT.pdf MIN-BYTES
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

/** Every object of a PDF with a classic cross-reference table: number, bytes; and the trailer's root. */
function objectsOf(bytes) {
  const text = bytes.toString('latin1');
  const startxref = Number(/startxref\s+(\d+)\s+%%EOF\s*$/.exec(text)?.[1]);
  if (!text.startsWith('xref', startxref)) throw new Error('the rewritten source has no classic cross-reference table');
  const table = /^xref\s+0 (\d+)\s+/.exec(text.slice(startxref));
  const size = Number(table[1]);
  const entries = text.slice(startxref + table[0].length, startxref + table[0].length + size * 20);
  const offsets = [];
  for (let number = 0; number < size; number += 1) {
    const entry = entries.slice(number * 20, number * 20 + 18);
    if (entry.endsWith('n')) offsets.push({ number, offset: Number(entry.slice(0, 10)) });
  }
  offsets.sort((a, b) => a.offset - b.offset);
  const objects = offsets.map(({ number, offset }, index) => ({
    number,
    bytes: bytes.subarray(offset, index + 1 < offsets.length ? offsets[index + 1].offset : startxref),
  }));
  const root = Number(/\/Root (\d+) 0 R/.exec(text.slice(startxref))[1]);
  return { objects, size, root };
}

/** The object with its number and every reference outside its stream moved up by `shift`; `extra` goes into its dictionary. */
function shifted(bytes, shift, extra = '') {
  const text = bytes.toString('latin1');
  const stream = /(>>\s*)stream\r?\n/.exec(text);
  const head = stream ? text.slice(0, stream.index + stream[0].length) : text;
  const renumbered = head
    .replace(/^(\d+) (\d+) obj/, (_, number, generation) => `${Number(number) + shift} ${generation} obj`)
    .replace(/(\d+) (\d+) R(?=[\s/\]>)]|$)/g, (_, number, generation) => `${Number(number) + shift} ${generation} R`)
    .replace('<<', `<<${extra}`);
  return Buffer.concat([Buffer.from(renumbered, 'latin1'), bytes.subarray(Buffer.byteLength(head, 'latin1'))]);
}

export function writeJoinedPdf(source, out, minBytes) {
  const work = mkdtempSync(path.join(tmpdir(), 'joined-pdf-'));
  let plain;
  try {
    execFileSync('qpdf', ['--object-streams=disable', '--compress-streams=y', source, path.join(work, 'plain.pdf')]);
    plain = readFileSync(path.join(work, 'plain.pdf'));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  const { objects, size, root } = objectsOf(plain);
  const catalog = objects.find((object) => object.number === root).bytes.toString('latin1');
  const pagesRoot = Number(/\/Pages (\d+) 0 R/.exec(catalog)[1]);
  const pagesText = objects.find((object) => object.number === pagesRoot).bytes.toString('latin1');
  const pageCount = Number(/\/Count (\d+)/.exec(pagesText)[1]);
  // Renumbered references grow by a digit or two: copies are written until the
  // file is large enough, under numbers below those of the new root's two objects.
  const copyBytes = objects.reduce((sum, object) => sum + object.bytes.length, 0);
  const mostCopies = Math.ceil(minBytes / copyBytes) + 1;
  const newPages = mostCopies * size;
  const newRoot = newPages + 1;

  const fd = openSync(out, 'w');
  try {
    let offset = 0;
    const offsets = new Map();
    const write = (chunk) => {
      const buffer = typeof chunk === 'string' ? Buffer.from(chunk, 'latin1') : chunk;
      writeSync(fd, buffer);
      offset += buffer.length;
    };
    write('%PDF-1.5\n%\xe2\xe3\xcf\xd3\n');
    let copies = 0;
    for (; copies === 0 || offset < minBytes; copies += 1) {
      if (copies === mostCopies) throw new Error('the copies grew more than foreseen');
      const copy = copies;
      const shift = copy * size;
      for (const object of objects) {
        offsets.set(object.number + shift, offset);
        write(shifted(object.bytes, shift, object.number === pagesRoot ? ` /Parent ${newPages} 0 R` : ''));
      }
    }
    const kids = Array.from({ length: copies }, (_, copy) => `${pagesRoot + copy * size} 0 R`).join(' ');
    offsets.set(newPages, offset);
    write(`${newPages} 0 obj\n<< /Type /Pages /Count ${copies * pageCount} /Kids [${kids}] >>\nendobj\n`);
    offsets.set(newRoot, offset);
    write(`${newRoot} 0 obj\n<< /Type /Catalog /Pages ${newPages} 0 R >>\nendobj\n`);
    const xref = offset;
    const count = newRoot + 1;
    const lines = [`xref\n0 ${count}\n`];
    for (let number = 0; number < count; number += 1) {
      const at = offsets.get(number);
      lines.push(at === undefined ? '0000000000 65535 f \n' : `${String(at).padStart(10, '0')} 00000 n \n`);
    }
    write(lines.join(''));
    write(`trailer\n<< /Size ${count} /Root ${newRoot} 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
    return { bytes: offset, copies, pages: copies * pageCount };
  } finally {
    closeSync(fd);
  }
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const [source, out, minBytes] = process.argv.slice(2);
  if (!source || !out || !minBytes) throw new Error('usage: joined-pdf.mjs SOURCE.pdf OUT.pdf MIN-BYTES');
  const { bytes, copies, pages } = writeJoinedPdf(source, out, Number(minBytes));
  console.log(`${out}: ${copies} copies, ${pages} pages, ${(bytes / 1024 / 1024).toFixed(1)} MiB`);
}
