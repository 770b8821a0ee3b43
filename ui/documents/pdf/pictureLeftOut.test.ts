// @vitest-environment node
// A picture past the engine's pixel bound is left out of its page: the page
// hears of it from the engine as the build adapts it, instead of showing blank
// there without a word. The engine's Node build, adapted by the build's own
// code, draws each page in a child process bounded in memory and time.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { hugeImagePdf, largeScanGroupPdf, largeScanPatternPdf, largeScanPdf, manyPathsPdf } from '../../../e2e/fixtures/hostile-documents.mjs';
import { largestPicturePixels } from '../../core/pictureSize';
import { pictureLeftOutEvent } from './pictureLeftOut';
import { childAnswer } from './testing/boundedChild';
import { boundedEngineFolder } from './testing/boundedEngine';

const script = fileURLToPath(new URL('./testing/drawWithBuiltEngine.mjs', import.meta.url));
const folder = boundedEngineFolder();
const documents = mkdtempSync(join(tmpdir(), 'tervalon-left-out-'));
afterAll(() => rmSync(documents, { recursive: true, force: true }));

/** The events the engine dispatched on the canvas of page 1, or what stopped the child: it has 512 MiB of heap and a minute. */
function heardDrawing(pdf: Uint8Array) {
  const file = join(documents, 'document.pdf');
  writeFileSync(file, pdf);
  const answer = childAnswer<{ heard: string[] }>(script, [folder, file, '1', String(largestPicturePixels)], 512);
  return 'heard' in answer ? answer.heard : answer;
}

describe('a picture too large to decode', () => {
  it.each([
    { what: 'a page scanned as one picture of 80 megapixels', pdf: largeScanPdf, heard: [pictureLeftOutEvent] },
    { what: 'a picture of 50,000 × 50,000 pixels', pdf: hugeImagePdf, heard: [pictureLeftOutEvent] },
    { what: 'a knockout transparency group', pdf: largeScanGroupPdf, heard: [pictureLeftOutEvent] },
    { what: 'the cell of a tiling pattern', pdf: largeScanPatternPdf, heard: [pictureLeftOutEvent] },
    { what: 'a page with no picture', pdf: () => manyPathsPdf(10), heard: [] },
  ])('on $what: the page hears whether one was left out', ({ pdf, heard }) => {
    expect(heardDrawing(pdf())).toEqual(heard);
  }, 90_000);
});
