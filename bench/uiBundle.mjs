// Builds one script for a benchmark page from an entry module written here,
// with the interface's own Vite, so the production build carries nothing
// benchmark-only. Returns the build's outputs (the script and any assets).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const uiDir = fileURLToPath(new URL('../ui/', import.meta.url));

/** `entrySource`: the entry's text; its exports become members of `window[globalName]`. */
export async function bundleEntry({ entrySource, globalName, fileName, tempPrefix, minify = true, resolve }) {
  const require = createRequire(pathToFileURL(uiDir + 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const entryDir = mkdtempSync(join(tmpdir(), tempPrefix));
  const entry = join(entryDir, 'entry.js');
  writeFileSync(entry, entrySource);
  let result;
  try {
    result = await build({
      root: uiDir,
      configFile: false,
      logLevel: 'silent',
      define: { 'process.env.NODE_ENV': '"production"' },
      ...(resolve ? { resolve } : {}),
      build: {
        write: false,
        minify,
        lib: { entry, name: globalName, formats: ['iife'], fileName },
        rolldownOptions: { output: { codeSplitting: false } },
      },
    });
  } finally {
    rmSync(entryDir, { recursive: true, force: true });
  }
  return (Array.isArray(result) ? result : [result]).flatMap((item) => item.output);
}

export const scriptOf = (outputs) => outputs.find((chunk) => chunk.type === 'chunk').code;
