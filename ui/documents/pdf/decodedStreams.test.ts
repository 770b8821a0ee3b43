// @vitest-environment node
// A stream the engine decodes in its own code is held to the bound of a
// decoded stream, as one the platform's decompressor inflates is. Brotli is
// one where the platform takes none (Chromium, WebKitGTK and Node here), so a page of a
// few kilobytes of Brotli went whole into the engine's memory, however far it
// inflated.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { brotliBombPdf, hostileLine } from '../../../e2e/fixtures/hostile-documents.mjs';
import { decodedStreamLimit } from '../../scripts/boundedPdfEngine.mjs';
import { boundedEngineDisplay, boundedEngineWorker } from './testing/boundedEngine';

beforeAll(async () => {
  globalThis.pdfjsWorker = await boundedEngineWorker();
}, 60_000);
afterEach(() => vi.restoreAllMocks());

describe('a stream the engine decodes itself', () => {
  it('past the bound is given up on with the bound\'s error, the text before it still read', async () => {
    const said: string[] = [];
    vi.spyOn(console, 'warn').mockImplementation((...words: unknown[]) => void said.push(words.join(' ')));
    const { getDocument } = await boundedEngineDisplay();
    const task = getDocument({ data: new Uint8Array(brotliBombPdf()), verbosity: 1 });
    try {
      const page = await (await task.promise).getPage(1);
      const text = await page.getTextContent();
      expect(text.items.map((item) => ('str' in item ? item.str : '')).join('')).toContain(hostileLine);
    } finally {
      await task.destroy();
    }
    expect(said.join('\n')).toContain(`decodes to more than ${decodedStreamLimit} bytes`);
  }, 60_000);
});
