// The first page drawn after the start pays for compiling the engine's code,
// in the page and in its worker, and for the first canvas and text layer of
// the page: a tiny document of its own, drawn off screen while the library
// waits for a click, pays for them instead.
import { getDocument } from 'pdfjs-dist';
import { createRenderScope } from '../renderScope';
import { discardDrawnPage, drawPage } from './drawPage';
import { pageTextContent } from './fallbackFonts';
import { pdfOpenOptions } from './pdfEngine';
import { endDocument, endPdfWorker, ownPdfWorker, preparePdfWorker, startSparePdfWorker } from './pdfWorker';

// Two-byte codes to Unicode for the composite font: "A" and "a" as themselves.
const toUnicode = [
  '/CIDInit /ProcSet findresource begin 12 dict begin begincmap',
  '/CMapName /Warm-UCS def /CMapType 2 def',
  '1 begincodespacerange <0000> <FFFF> endcodespacerange',
  '2 beginbfchar <0041> <0041> <0061> <0061> endbfchar',
  'endcmap CMapName currentdict /CMap defineresource pop end end',
].join('\n');

/**
 * One page of 24 × 24 points with a filled box and two lines of text in fonts
 * the document does not embed, as most of the engine's work on a page goes:
 * a content stream of paths and text, fonts to find, text to lay out. The
 * second font is a composite one with two-byte codes and a map to Unicode,
 * the way most books of the CJK scripts and many others carry their text,
 * which the engine reads with code of its own; its text is Latin, which needs
 * no CJK face.
 */
export function tinyPdf(): Uint8Array {
  const content = 'q 0.9 g 1 1 22 22 re f Q BT /F1 10 Tf 3 12 Td (Aa) Tj /F2 10 Tf 0 -9 Td <00410061> Tj ET';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 24 24] /Resources << /Font << /F1 4 0 R /F2 6 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [7 0 R] /ToUnicode 9 0 R >>',
    '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 556 /CIDToGIDMap /Identity >>',
    '<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1006] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>',
    `<< /Length ${toUnicode.length} >>\nstream\n${toUnicode}\nendstream`,
  ];
  let text = '%PDF-1.4\n';
  const offsets = objects.map((body, index) => {
    const offset = text.length;
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const table = offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  const start = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${table}`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${start}\n%%EOF\n`;
  return new TextEncoder().encode(text);
}

/**
 * Opens the tiny document in a worker as a book opens in, draws its page as
 * a reader's page is drawn, then lets both go. Its text is read without
 * fetching the fallback faces: those wait for a book's page that needs them.
 * `signal` stops it wherever it is, and it then fails: a book opened
 * meanwhile needs the worker and the page's thread.
 */
export async function warmPdfPage(signal: AbortSignal): Promise<void> {
  await preparePdfWorker();
  signal.throwIfAborted();
  const worker = await ownPdfWorker();
  if (signal.aborted) endPdfWorker(worker);
  signal.throwIfAborted();
  const task = getDocument({ ...pdfOpenOptions({ data: tinyPdf() }), ...(worker ? { worker } : {}) });
  const scope = createRenderScope();
  const stop = () => {
    scope.cancel();
    endDocument(task, worker).catch(() => undefined);
    endPdfWorker(worker);
  };
  signal.addEventListener('abort', stop);
  try {
    const document = await task.promise;
    const layout = { view: { width: 24, height: 24 }, zoom: 1, fitHeight: true };
    const drawn = await drawPage(document, 1, layout, scope, pageTextContent);
    if (drawn) discardDrawnPage(drawn);
    signal.throwIfAborted();
  } finally {
    signal.removeEventListener('abort', stop);
    const ending = endDocument(task, worker);
    endPdfWorker(worker);
    // The next book opens in a worker of its own, started meanwhile.
    if (!signal.aborted) void startSparePdfWorker();
    await ending;
  }
}
