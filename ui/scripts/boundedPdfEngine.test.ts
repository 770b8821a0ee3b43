// @vitest-environment node
// The development server hands the page the PDF engine as the build ships
// it: a page tried there must meet the same bounds. It used to serve the
// engine as it bundled it ahead, past the build's changes, and the worker's
// own file unchanged.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type ViteDevServer } from 'vite';
import { boundEngineFile } from './boundedPdfEngine.mjs';

const uiRoot = fileURLToPath(new URL('..', import.meta.url));
const engineFile = (name: string) => fileURLToPath(new URL(`../node_modules/pdfjs-dist/build/${name}`, import.meta.url));

let server: ViteDevServer;
let origin: string;
beforeAll(async () => {
  server = await createServer({ root: uiRoot, logLevel: 'silent', server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false } });
  await server.listen();
  origin = server.resolvedUrls!.local[0]!;
}, 60_000);
afterAll(() => server?.close());

// The engine's files are megabytes: a difference is told by digest, not printed.
const digest = (text: string | null) => createHash('sha256').update(text ?? '').digest('hex');

const served = async (path: string) => {
  const response = await fetch(new URL(path, origin));
  expect(response.status, path).toBe(200);
  return response.text();
};

describe('the development server', () => {
  it('serves the worker the engine opens in as the build emits it', async () => {
    const engine = await served('documents/pdf/pdfEngine.ts');
    const urlModule = /import \w+ from "([^"]*pdf\.worker\.min\.mjs\?url)"/.exec(engine)?.[1];
    expect(urlModule).toBeDefined();
    const workerUrl = /export default "([^"]+)"/.exec(await served(urlModule!))?.[1];
    const file = engineFile('pdf.worker.min.mjs');
    expect(digest(await served(workerUrl!))).toBe(digest(boundEngineFile(file, readFileSync(file, 'utf8'))));
  }, 60_000);

  it("serves the engine's own page code with the build's changes, not a bundle made past them", async () => {
    const engine = await served('documents/pdf/pdfEngine.ts');
    const display = /from "([^"]*pdfjs-dist[^"]*)"/.exec(engine)?.[1];
    expect(display).toMatch(/^\/node_modules\/pdfjs-dist\/build\/pdf\.mjs/);
    const text = await served(display!);
    // The change of the page's canvas, and of the pieces of a range.
    expect(text).toContain('this.tervalonPageCanvas = canvasCtx.canvas;');
    expect(text).toContain('class PDFDataTransportStreamRangeReader extends BasePDFStreamRangeReader {\n  #endRequests');
  }, 60_000);
});
