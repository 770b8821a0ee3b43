// Bundles interface modules into one script for a test page, built from the
// sources at test time, so the production build carries nothing test-only.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));

/** `modules`: paths under ui/; every export of each becomes a member of `window[globalName]`. */
export async function bundleUiModules(globalName, modules) {
  const require = createRequire(pathToFileURL(uiDir + 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const entryDir = mkdtempSync(join(tmpdir(), 'tervalon-bundle-'));
  const entry = join(entryDir, 'entry.ts');
  writeFileSync(entry, modules.map((path) => `export * from ${JSON.stringify(uiDir + path)};`).join('\n'));
  let result;
  try {
    result = await build({
      root: uiDir,
      configFile: false,
      logLevel: 'silent',
      define: { 'process.env.NODE_ENV': '"production"' },
      build: {
        write: false,
        minify: false,
        lib: { entry, name: globalName, formats: ['iife'], fileName: 'bundle' },
        rolldownOptions: { output: { codeSplitting: false } },
      },
    });
  } finally {
    rmSync(entryDir, { recursive: true, force: true });
  }
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((item) => item.output);
  return outputs.find((chunk) => chunk.type === 'chunk').code;
}
