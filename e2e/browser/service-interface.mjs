// The interface built for one run of the loopback account service: the same
// sources and build settings as the app's, with the service origin (and the
// desktop sign-in's client) pointed at what the test started. Built at
// set-up into a temporary folder, so ui/dist and the shipped app stay as
// they are.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));

/** `settings`: VITE_TERVALON_* names without the prefix, e.g. { SERVICE_ORIGIN: 'http://127.0.0.1:4000' }. */
export async function buildInterface(settings) {
  const require = createRequire(pathToFileURL(uiDir + 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const dir = mkdtempSync(join(tmpdir(), 'tervalon-service-ui-'));
  const names = Object.keys(settings).map((name) => `VITE_TERVALON_${name}`);
  const before = names.map((name) => process.env[name]);
  Object.entries(settings).forEach(([name, value]) => (process.env[`VITE_TERVALON_${name}`] = value));
  try {
    await build({ root: uiDir, logLevel: 'silent', build: { outDir: dir, emptyOutDir: true } });
  } finally {
    names.forEach((name, i) => (before[i] === undefined ? delete process.env[name] : (process.env[name] = before[i])));
  }
  const page = readFileSync(join(dir, 'index.html'), 'utf8');
  return {
    dir,
    /** The entry script and style sheet, as the page names them (relative to the folder). */
    script: /<script type="module" crossorigin src="\.\/([^"]+)"/.exec(page)[1],
    styles: /<link rel="stylesheet" crossorigin href="\.\/([^"]+)"/.exec(page)[1],
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
