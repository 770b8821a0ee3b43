// Makes, once per run, what the end-to-end files read (see prepared.mjs): the
// documents, the module bundles and the service-pointed interface build. The
// new set is made beside the old one and takes its place only when whole.
//
//   node e2e/prepare.mjs
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { bundles, preparedFolder, serviceBuildSettings } from './prepared.mjs';
import { bundleUiModules } from './browser/store-bundle.mjs';
import { withoutEmbeddedFonts } from './fixtures/pdf-fonts.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.join(here, '../ui');
const viteCli = path.join(uiDir, 'node_modules/vite/bin/vite.js');

// The interface's tests read these documents too, when the script that made
// them is the one they would run (ui/import/testing/realDocuments.ts).
async function makeDocuments(folder) {
  const script = path.join(here, 'fixtures/make-documents.sh');
  await run('bash', [script, folder], { maxBuffer: 64 * 1024 * 1024 });
  withoutEmbeddedFonts(path.join(folder, 'ctex.pdf'), path.join(folder, 'ctex-without-fonts.pdf'), folder);
  const version = createHash('sha256').update(readFileSync(script)).update('all').digest('hex').slice(0, 16);
  writeFileSync(path.join(folder, 'script-version'), `${version}\n`);
}

async function makeBundles(folder) {
  mkdirSync(folder);
  for (const [name, { global, modules }] of Object.entries(bundles)) {
    writeFileSync(path.join(folder, `${name}.js`), await bundleUiModules(global, modules));
  }
}

// The build runs in a process of its own: its settings are its environment.
// It writes to a folder of its own, so Vite's guard against a second build of
// the project at the same time is not needed.
async function makeInterfaces(folder) {
  const env = { ...process.env };
  for (const key of Object.keys(env)) if (key.startsWith('VITE_TERVALON_')) delete env[key];
  for (const [key, value] of Object.entries(serviceBuildSettings)) env[`VITE_TERVALON_${key}`] = value;
  await run(process.execPath, [viteCli, 'build', '--bypass-lock', '--logLevel', 'warn', '--outDir', path.join(folder, 'service'), '--emptyOutDir'], {
    cwd: uiDir,
    env,
    maxBuffer: 64 * 1024 * 1024,
  });
}

const started = Date.now();
mkdirSync(path.dirname(preparedFolder), { recursive: true });
const next = mkdtempSync(`${preparedFolder}.next-`);
try {
  await Promise.all([
    makeDocuments(path.join(next, 'documents')),
    makeBundles(path.join(next, 'bundles')),
    makeInterfaces(path.join(next, 'interfaces')),
  ]);
} catch (error) {
  rmSync(next, { recursive: true, force: true });
  console.error(`e2e/prepare: ${error.stderr || error.message || error}`);
  process.exit(1);
}
rmSync(preparedFolder, { recursive: true, force: true });
renameSync(next, preparedFolder);
console.log(`e2e/prepare: ${path.relative(process.cwd(), preparedFolder) || preparedFolder} ready in ${((Date.now() - started) / 1000).toFixed(1)} s`);
