// The browser build of the interface with build settings of a test (such as
// the service origin of a loopback stand-in), made from the sources now.
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = fileURLToPath(new URL('../../ui/', import.meta.url));

/** `settings`: VITE_TERVALON_* values; the build goes to `outDir`. */
export async function buildInterface(outDir, settings) {
  const require = createRequire(pathToFileURL(uiDir + 'package.json'));
  const { build } = await import(pathToFileURL(require.resolve('vite')).href);
  const saved = Object.fromEntries(Object.keys(settings).map((name) => [name, process.env[name]]));
  Object.assign(process.env, settings);
  try {
    await build({ root: uiDir, logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
}
