// A text PDF of many pages from a real one: its first `distinct` pages, then
// those pages again and again until the document has `pages` of them. qpdf
// gives each copy a page object of its own over the same content streams, so
// the engine meets every page's object as a long book's would be, while the
// file stays a few megabytes.
//
//   node many-pages-pdf.mjs SOURCE.pdf OUT.pdf PAGES DISTINCT
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export function writeManyPagesPdf(source, out, pages, distinct) {
  const work = mkdtempSync(path.join(tmpdir(), 'many-pages-pdf-'));
  try {
    const base = path.join(work, 'base.pdf');
    execFileSync('qpdf', ['--empty', '--pages', source, `1-${distinct}`, '--', base]);
    const ranges = [];
    for (let left = pages; left > 0; left -= distinct) ranges.push(base, `1-${Math.min(left, distinct)}`);
    execFileSync('qpdf', ['--object-streams=disable', '--empty', '--pages', ...ranges, '--', out]);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  const made = Number(execFileSync('qpdf', ['--show-npages', out], { encoding: 'utf8' }));
  if (made !== pages) throw new Error(`${out} has ${made} pages, not ${pages}`);
  return { pages: made, bytes: statSync(out).size };
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const [source, out, pages, distinct] = process.argv.slice(2);
  if (!source || !out || !pages || !distinct) throw new Error('usage: many-pages-pdf.mjs SOURCE.pdf OUT.pdf PAGES DISTINCT');
  const { bytes } = writeManyPagesPdf(source, out, Number(pages), Number(distinct));
  console.log(`${out}: ${pages} pages, ${(bytes / 1024 / 1024).toFixed(1)} MiB`);
}
