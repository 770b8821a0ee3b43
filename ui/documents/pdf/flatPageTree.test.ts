// @vitest-environment node
// A book laid out as scanners lay it out: every page a kid of one top node,
// each page's object after its picture, all over the file. Opening it read
// every page's object before the first page could show; it now reads the
// first page's and the last page's, and the page tree still reads as it did
// when it is nested or broken.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { getDocument, PDFDataRangeTransport } from 'pdfjs-dist';
import { rangeChunkBytes } from './pdfSource';
import { boundedEngineWorker } from './testing/boundedEngine';

// The engine's build for older environments runs under Node, adapted as the build adapts the page's.
vi.mock('pdfjs-dist', async () => (await import('./testing/boundedEngine')).boundedEngineDisplay());

beforeAll(async () => {
  vi.stubGlobal('window', globalThis);
  globalThis.pdfjsWorker = await boundedEngineWorker();
}, 60_000);
afterAll(() => vi.unstubAllGlobals());

type Tree = 'flat' | 'nested';
type Fault = 'none' | 'last page not a page' | 'last page missing';

/**
 * A book of `pages` pages, page i (from 0) `100 + i` points wide, each page's
 * object written after a picture-sized stream of its own. `nested` puts the
 * pages under two intermediate nodes.
 */
function book(pages: number, tree: Tree, fault: Fault): Uint8Array {
  const parts: string[] = [];
  let at = 0;
  const write = (text: string) => {
    parts.push(text);
    at += text.length;
  };
  const offsets = new Map<number, number>();
  const object = (number: number, body: string) => {
    offsets.set(number, at);
    write(`${number} 0 obj\n${body}\nendobj\n`);
  };
  // 1 catalog, 2 top node, 3 and 4 the nested nodes, 5 the empty content; page i is 6 + 2i after its picture 7 + 2i.
  const page = (index: number) => 6 + 2 * index;
  const half = Math.ceil(pages / 2);
  // A last kid not a page names the content stream in its place.
  const kid = (index: number) => (index === pages - 1 && fault === 'last page not a page' ? 5 : page(index));
  const refs = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => `${kid(from + k)} 0 R`).join(' ');
  const parentOf = (index: number) => (tree === 'flat' ? 2 : index < half ? 3 : 4);
  write('%PDF-1.4\n');
  object(1, '<< /Type /Catalog /Pages 2 0 R >>');
  object(2, tree === 'flat' ? `<< /Type /Pages /Kids [${refs(0, pages)}] /Count ${pages} >>` : `<< /Type /Pages /Kids [3 0 R 4 0 R] /Count ${pages} >>`);
  if (tree === 'nested') {
    object(3, `<< /Type /Pages /Parent 2 0 R /Kids [${refs(0, half)}] /Count ${half} >>`);
    object(4, `<< /Type /Pages /Parent 2 0 R /Kids [${refs(half, pages)}] /Count ${pages - half} >>`);
  }
  object(5, '<< /Length 0 >>\nstream\n\nendstream');
  const picture = '0 0 0 0 0 0 0\n'.repeat((3 * rangeChunkBytes) / 16);
  for (let index = 0; index < pages; index += 1) {
    object(page(index) + 1, `<< /Length ${picture.length} >>\nstream\n${picture}\nendstream`);
    if (index === pages - 1 && fault === 'last page missing') continue;
    object(page(index), `<< /Type /Page /Parent ${parentOf(index)} 0 R /MediaBox [0 0 ${100 + index} 200] /Contents 5 0 R >>`);
  }
  const size = page(pages - 1) + 2;
  const xref = at;
  const entries = Array.from({ length: size }, (_, number) => {
    const offset = offsets.get(number);
    return offset === undefined ? '0000000000 65535 f \n' : `${String(offset).padStart(10, '0')} 00000 n \n`;
  });
  write(`xref\n0 ${size}\n${entries.join('')}trailer\n<< /Size ${size} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return new TextEncoder().encode(parts.join(''));
}

/** The book opened by ranges as the app opens a book file, with the chunks of the file it read. */
async function open(bytes: Uint8Array) {
  const chunks = new Set<number>();
  const range = new PDFDataRangeTransport(bytes.length, null);
  range.requestDataRange = (begin: number, end: number) => {
    for (let chunk = Math.floor(begin / rangeChunkBytes); chunk * rangeChunkBytes < end; chunk += 1) chunks.add(chunk);
    setTimeout(() => range.onDataRange(begin, bytes.slice(begin, end)));
  };
  const task = getDocument({ range, rangeChunkSize: rangeChunkBytes, disableAutoFetch: true, disableStream: true });
  const pdf = await task.promise;
  return { pdf, chunks, destroy: () => task.destroy() };
}

const width = async (pdf: Awaited<ReturnType<typeof open>>['pdf'], number: number) => (await pdf.getPage(number)).view[2];

describe('opening a book whose pages are one flat list', () => {
  it('reads the first and the last page, not every page, and finds each page where it is', async () => {
    const { pdf, chunks, destroy } = await open(book(60, 'flat', 'none'));
    try {
      expect(pdf.numPages).toBe(60);
      // The trailer and cross-reference table, the catalog and top node, the first page and the last.
      expect(chunks.size).toBeLessThan(12);
      expect(await width(pdf, 1)).toBe(100);
      expect(await width(pdf, 60)).toBe(159);
      expect(await width(pdf, 31)).toBe(130);
      expect(await Promise.all([2, 59, 45].map((number) => width(pdf, number)))).toEqual([101, 158, 144]);
    } finally {
      await destroy();
    }
  });

  it.each([
    // tree, fault, and as before the change: pages the engine counts, whether the last of them opens
    ['nested', 'none', 60, true],
    ['flat', 'last page not a page', 60, false],
    ['nested', 'last page not a page', 60, false],
    ['flat', 'last page missing', 60, false],
    ['nested', 'last page missing', 60, false],
  ] as const)('reads a %s tree with %s as before', async (tree, fault, pages, lastOpens) => {
    const { pdf, destroy } = await open(book(60, tree, fault));
    try {
      expect(pdf.numPages).toBe(pages);
      expect(await width(pdf, 1)).toBe(100);
      expect(await width(pdf, 20)).toBe(119);
      expect(await width(pdf, 59)).toBe(158);
      if (lastOpens) expect(await width(pdf, 60)).toBe(159);
      else await expect(pdf.getPage(60)).rejects.toThrow();
    } finally {
      await destroy();
    }
  });
});
