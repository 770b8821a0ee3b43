// Builds, from the sources, a script that gives a page the sync client and
// what the benchmark needs to fill a library: `window.tervalonSync`.
import { join } from 'node:path';
import { bundleEntry, publishing, scriptOf, uiDir } from '../uiBundle.mjs';

const entrySource = `
export { createCloudSyncClient } from ${JSON.stringify(join(uiDir, 'sync/cloudSyncClient.ts'))};
export { bindLibrary, listSyncRecords } from ${JSON.stringify(join(uiDir, 'store/storeClient.ts'))};
export { commitNewBook } from ${JSON.stringify(join(uiDir, 'store/changeLog.ts'))};
export { sha256Hex } from ${JSON.stringify(join(uiDir, 'core/sha256.ts'))};
`;

export async function bundleSync({ minify = true } = {}) {
  const outputs = await bundleEntry({ entrySource, globalName: 'tervalonSync', fileName: 'sync', tempPrefix: 'tervalon-sync-bench-', minify });
  // The host's driver runs the script as a function body, where a bundle's own `var` stays local.
  return publishing(scriptOf(outputs), 'tervalonSync');
}
