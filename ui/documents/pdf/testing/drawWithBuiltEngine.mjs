// Draws one page of a PDF in this process with the engine as the build adapts
// it (its worker and display files, from `folder`, beside the installed
// engine's own), on a canvas of the engine's Node canvas package, then says
// which events the engine dispatched on that canvas. Callers run this as a
// child process they can bound and end.
//   node drawWithBuiltEngine.mjs <folder> <file.pdf> <page number> <largest picture pixels>
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import '../../../testing/engineBuiltins.mjs';

const [folder, file, pageNumber, largestPicturePixels] = process.argv.slice(2);
const load = (name) => import(pathToFileURL(join(folder, name)).href);
globalThis.pdfjsWorker = await load('pdf.worker.min.mjs');
const { getDocument } = await load('pdf.mjs');
const { createCanvas } = createRequire(resolve(folder, 'pdf.mjs'))('@napi-rs/canvas');

const task = getDocument({ data: new Uint8Array(readFileSync(file)), maxImageSize: Number(largestPicturePixels), verbosity: 0 });
const page = await (await task.promise).getPage(Number(pageNumber));
const viewport = page.getViewport({ scale: 0.5 });
const canvas = createCanvas(Math.ceil(viewport.width), Math.ceil(viewport.height));
const heard = [];
// The page's canvas is an element in a browser; this one only hears.
canvas.dispatchEvent = (event) => heard.push(event.type);
await page.render({ canvas: null, canvasContext: canvas.getContext('2d'), viewport }).promise;
process.stdout.write(`${JSON.stringify({ heard })}\n`);
await task.destroy();
