// The PDF engine as the build adapts it, for tests under Node: the engine's
// build for Node with the build's own changes, written beside the installed
// packages (where the engine finds its Node canvas package) under a name of
// what it was made from, so test files share it and an upgrade or a change
// makes a new one. Tests of what the changes do load the engine from here.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { boundEngineFile } from '../../../scripts/boundedPdfEngine.mjs';

const uiRoot = fileURLToPath(new URL('../../../', import.meta.url));
const names = ['pdf.mjs', 'pdf.worker.mjs', 'pdf.worker.min.mjs'];

let folder: string | undefined;

/** The folder holding the adapted `pdf.mjs`, `pdf.worker.mjs` and `pdf.worker.min.mjs`. */
export function boundedEngineFolder(): string {
  if (folder) return folder;
  const sources = names.map((name) => readFileSync(join(uiRoot, 'node_modules/pdfjs-dist/legacy/build', name), 'utf8'));
  const changes = readFileSync(join(uiRoot, 'scripts/boundedPdfEngine.mjs'), 'utf8');
  const digest = createHash('sha256');
  for (const text of [changes, ...sources]) digest.update(text);
  // Under the engine's package name: the tests' handler of the engine's own
  // stray rejections knows its worker by it.
  const made = join(uiRoot, 'node_modules/.cache/pdfjs-dist', digest.digest('hex').slice(0, 16));
  mkdirSync(made, { recursive: true });
  names.forEach((name, index) => {
    const file = join(made, name);
    if (existsSync(file)) return;
    // Test files run at once: each writes its own and renames it into place whole.
    const partial = `${file}.${process.pid}.${Math.random().toString(36).slice(2)}`;
    writeFileSync(partial, boundEngineFile(`/pdfjs-dist/build/${name}`, sources[index]!)!);
    renameSync(partial, file);
  });
  folder = made;
  return made;
}

/** The adapted engine's display module, in place of `pdfjs-dist`. */
export function boundedEngineDisplay(): Promise<typeof import('pdfjs-dist')> {
  return import(/* @vite-ignore */ join(boundedEngineFolder(), 'pdf.mjs'));
}

/** The adapted engine's worker module, for `globalThis.pdfjsWorker`. */
export function boundedEngineWorker(): Promise<unknown> {
  return import(/* @vite-ignore */ join(boundedEngineFolder(), 'pdf.worker.mjs'));
}
