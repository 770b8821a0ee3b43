// @vitest-environment node
// A tiling pattern whose cell paints with that same pattern is a loop the
// engine must see, as it sees a form that draws itself: read in place, such a
// page recursed without end and took the process to gigabytes. The engine's
// code runs in a child process here, bounded in memory and time, so a page
// read without end fails the test instead of taking the test run with it.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { selfTilingPdf } from '../../../e2e/fixtures/hostile-documents.mjs';
import { childAnswer } from './testing/boundedChild';

const script = fileURLToPath(new URL('./testing/operatorList.mjs', import.meta.url));
const folder = mkdtempSync(join(tmpdir(), 'tervalon-pattern-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

/** The operator count of a page, or what stopped the child: it has 256 MiB of heap and a minute. */
function operatorsOf(file: string, page: number) {
  const answer = childAnswer<{ operators: number }>(script, [file, String(page)], 256);
  return 'operators' in answer ? answer.operators : answer;
}

describe('a tiling pattern that paints itself', () => {
  it('is read once, its page and the next one answering with their operators', () => {
    const file = join(folder, 'self-tiling.pdf');
    writeFileSync(file, selfTilingPdf());
    expect(operatorsOf(file, 1)).toEqual(expect.any(Number));
    expect(operatorsOf(file, 2)).toEqual(expect.any(Number));
  }, 150_000);
});
