// Builds the operator list of one page of a PDF with the engine's worker code
// run in this process, then says how many operators it holds. A page the
// engine reads without end never answers, so callers run this as a child
// process they can bound and end.
//   node operatorList.mjs <file.pdf> <page number>
import { readFileSync } from 'node:fs';
import '../../../testing/engineBuiltins.mjs';

const [file, pageNumber = '1'] = process.argv.slice(2);
globalThis.pdfjsWorker = await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
const { getDocument } = await import('pdfjs-dist/legacy/build/pdf.mjs');
const task = getDocument({ data: new Uint8Array(readFileSync(file)), verbosity: 0 });
const pdf = await task.promise;
const page = await pdf.getPage(Number(pageNumber));
const list = await page.getOperatorList();
process.stdout.write(`${JSON.stringify({ operators: list.fnArray.length })}\n`);
await task.destroy();
