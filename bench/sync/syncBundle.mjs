// Builds, from the sources, a script that gives a page the sync client and
// what the benchmark needs to fill a library: `window.tervalonSync`.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));

const entrySource = `
export { createCloudSyncClient } from ${JSON.stringify(join(uiDir, 'sync/cloudSyncClient.ts'))};
export { bindLibrary, listSyncRecords } from ${JSON.stringify(join(uiDir, 'store/storeClient.ts'))};
export { commitNewBook } from ${JSON.stringify(join(uiDir, 'store/changeLog.ts'))};
export { sha256Hex } from ${JSON.stringify(join(uiDir, 'import/encodings.ts'))};
`;

export async function bundleSync() {
  const require = createRequire(pathToFileURL(uiDir + 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const entryDir = mkdtempSync(join(tmpdir(), 'tervalon-sync-bench-'));
  const entry = join(entryDir, 'entry.js');
  writeFileSync(entry, entrySource);
  let result;
  try {
    result = await build({
      root: uiDir,
      configFile: false,
      logLevel: 'silent',
      define: { 'process.env.NODE_ENV': '"production"' },
      build: {
        write: false,
        minify: true,
        lib: { entry, name: 'tervalonSync', formats: ['iife'], fileName: 'sync' },
        rolldownOptions: { output: { codeSplitting: false } },
      },
    });
  } finally {
    rmSync(entryDir, { recursive: true, force: true });
  }
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((item) => item.output);
  return outputs.find((chunk) => chunk.type === 'chunk').code;
}
