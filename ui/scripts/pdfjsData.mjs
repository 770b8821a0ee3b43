// Copies the PDF engine's data folders from pdfjs-dist into public/pdfjs.
import { cpSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { ensureDir, isCurrent, publicDir } from './buildTools.mjs';

const require = createRequire(import.meta.url);
const packageFile = require.resolve('pdfjs-dist/package.json');
const pdfjsRoot = dirname(packageFile);
const targetRoot = join(publicDir, 'pdfjs');
const stamp = join(targetRoot, 'cmaps');

if (!isCurrent(stamp, [packageFile])) {
  rmSync(targetRoot, { recursive: true, force: true });
  ensureDir(targetRoot);
  for (const folder of ['cmaps', 'standard_fonts', 'wasm', 'iccs']) {
    cpSync(join(pdfjsRoot, folder), join(targetRoot, folder), { recursive: true });
  }
}
