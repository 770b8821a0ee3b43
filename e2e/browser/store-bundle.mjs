// Bundles interface modules into one script for a test or benchmark page,
// built from the sources with the interface's own Vite, so the production
// build carries nothing test-only.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));

/**
 * Builds the entry module `entrySource` (its exports become members of
 * `window[globalName]`) as one classic script; returns the build's outputs
 * (the script and any assets).
 */
export async function bundleEntry({ entrySource, globalName, fileName = 'bundle', tempPrefix = 'tervalon-bundle-', minify = false, resolve }) {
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

/**
 * The script of a `globalName` bundle, publishing that global itself: it then
 * works as a classic script and as the body of a function that a driver runs
 * (the app's page admits no inline script and no eval by its content policy).
 */
export const publishing = (script, globalName) => `${script}\nglobalThis.${globalName} = ${globalName};\n`;

/** `modules`: paths under ui/; every export of each becomes a member of `window[globalName]` (see `publishing`). */
export async function bundleUiModules(globalName, modules) {
  const entrySource = modules.map((path) => `export * from ${JSON.stringify(uiDir + path)};`).join('\n');
  return publishing(scriptOf(await bundleEntry({ entrySource, globalName })), globalName);
}
